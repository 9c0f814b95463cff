// The catalogue tool's CSV and JSON forms: parsing, the checks a row must
// pass to become a record, and lossless round trips of code page 437 texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cattool/cat_csv.h"
#include "cattool/cat_json.h"
#include "cattool/cat_text.h"

namespace {

using namespace cattool;

// The record starts zeroed, and snprintf cuts a text that is too long but still ends it. The
// numbers probe signs and sizes: -2 is negative, and 38400 would not fit a signed 16-bit field.
DescriptionRecord MakeRecord(const char* name, const char* description, const char* uploader = "Sysop") {
  DescriptionRecord r{};
  std::snprintf(r.szFileName, sizeof r.szFileName, "%s", name);
  std::snprintf(r.szDescription, sizeof r.szDescription, "%s", description);
  std::snprintf(r.szUploader, sizeof r.szUploader, "%s", uploader);
  r.lSize = 4321;
  r.ftAdded = 0x05381C0Eu;  // any packed value
  r.nDownloads = -2;
  r.nMinBaud = 38400;
  return r;
}

// Records a catalogue may hold that need care in both forms.
std::vector<DescriptionRecord> AwkwardRecords() {
  std::vector<DescriptionRecord> records = {
      MakeRecord("PLAIN.ANS", "Plain text"),
      MakeRecord("COMMA.ANS", "Red, green, \"blue\""),
      MakeRecord("CP437.ANS", "Caf\x82 \xb0\xb1\xb2\xdb \x9c\xe1\xfe\xff", "J\x94rg \x84"),
      MakeRecord("BLANKS.ANS", "  two blanks each side  ", ""),
      MakeRecord("BACK.RIP", "back\\slash and {braces} ~tilde"),
      MakeRecord("FULL.ANS", ""),
  };
  // The field is later compared as a C string, so it relies on a zero byte after the
  // kDescriptionField characters; MakeRecord zeroed the record.
  std::memset(records[5].szDescription, 'x', kDescriptionField);  // a full field
  records[5].ftAdded = 0xFFFFFFFFu;                                // a damaged date: kept as it is
  // Seconds are zero, so the text form, which stops at the minute, loses nothing: 2001-09-08
  // 07:06.
  records[0].ftAdded = PackAdded({2001, 9, 8, 7, 6, 0});
  return records;
}

// Compares member by member, so bytes behind a text's terminator do not count. Differing sizes end
// only this helper, before got[i] could run past its end.
void ExpectSameRecords(const std::vector<DescriptionRecord>& got, const std::vector<DescriptionRecord>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].szFileName);
    EXPECT_STREQ(got[i].szFileName, want[i].szFileName);
    EXPECT_STREQ(got[i].szDescription, want[i].szDescription);
    EXPECT_STREQ(got[i].szUploader, want[i].szUploader);
    EXPECT_EQ(got[i].lSize, want[i].lSize);
    EXPECT_EQ(got[i].ftAdded, want[i].ftAdded);
    EXPECT_EQ(got[i].nDownloads, want[i].nDownloads);
    EXPECT_EQ(got[i].nMinBaud, want[i].nMinBaud);
  }
}

// Builds each record from nothing, passing true to ApplyRow where the merge test passes false. A
// row that fails is reported and still appended, so positions keep matching the expected list.
std::vector<DescriptionRecord> RecordsOf(const std::vector<CatalogueRow>& rows) {
  std::vector<DescriptionRecord> records;
  for (const CatalogueRow& row : rows) {
    DescriptionRecord r{};
    std::string error;
    EXPECT_TRUE(ApplyRow(row, true, RowDefaults{}, &r, &error)) << error;
    records.push_back(r);
  }
  return records;
}

// Each form goes through writer, reader and ApplyRow before the comparison. The literal texts are
// checked as well, because a writer and a reader sharing one mistake would still agree with each
// other.
TEST(CatalogueFormats, CsvAndJsonRoundTripsAreLossless) {
  const std::vector<DescriptionRecord> records = AwkwardRecords();
  std::vector<CatalogueRow> rows;
  std::vector<std::string> errors;
  const std::string csv = WriteCsv(records);
  ASSERT_TRUE(ReadCsvRows(csv, &rows, &errors)) << errors.front();
  ExpectSameRecords(RecordsOf(rows), records);
  const std::string json = WriteJson(records);
  // rows still holds the six CSV rows here. The reader has to replace them; appending would give
  // twelve records and fail the count.
  ASSERT_TRUE(ReadJsonRows(json, &rows, &errors)) << errors.front();
  ExpectSameRecords(RecordsOf(rows), records);

  // Code page 437 is written as UTF-8, each byte one character.
  EXPECT_NE(csv.find("COMMA.ANS,4321,0x05381C0E,Sysop,\"Red, green, \"\"blue\"\"\",-2,38400\n"), std::string::npos)
      << csv;
  EXPECT_NE(csv.find("\"  two blanks each side  \""), std::string::npos);
  // Byte 0x82 becomes C3 A9 and 0xB0 becomes E2 96 91. The last byte, 0xFF, is a no-break space
  // (C2 A0) and must not be trimmed like a trailing blank.
  EXPECT_NE(json.find("\"Caf\xc3\xa9 \xe2\x96\x91\xe2\x96\x92\xe2\x96\x93\xe2\x96\x88 \xc2\xa3\xc3\x9f\xe2\x96\xa0\xc2\xa0\""),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"back\\\\slash and {braces} ~tilde\""), std::string::npos);
  EXPECT_NE(csv.find("PLAIN.ANS,4321,2001-09-08 07:06,"), std::string::npos);
  EXPECT_EQ(WriteJson({}), "[]\n");
}

// Sends 223 characters through both conversions in one string. Two bytes sharing a UTF-8 form
// could not both come back right, so equality shows that the mapping is one to one.
TEST(CatalogueFormats, EveryPrintableCodePageByteSurvivesUtf8) {
  std::string all;
  // An 8-bit counter could never exceed 0xFF, and the loop would not end; hence the int.
  for (int b = 0x20; b <= 0xFF; ++b) {
    if (b != 0x7F) all += static_cast<char>(b);
  }
  std::string back, error;
  ASSERT_TRUE(Utf8ToCp437Text(Cp437ToUtf8Text(all), &back, &error)) << error;
  EXPECT_EQ(back, all);
}

// A value is written either as a date to the minute or, like 0, as eight hexadecimal digits.
// ParseAdded must take both forms, so that damaged dates survive too.
TEST(CatalogueFormats, DatesAsTextAndBack) {
  door::LocalTime when{2024, 2, 29, 23, 59, 0};
  const uint32_t packed = PackAdded(when);
  EXPECT_EQ(FormatAdded(packed), "2024-02-29 23:59");
  EXPECT_EQ(FormatAdded(PackAdded({1994, 12, 21, 14, 5, 0})), "1994-12-21 14:05");
  EXPECT_EQ(FormatAdded(0), "0x00000000");  // never set: no calendar date
  for (const uint32_t value : {packed, 0u, 0x08000000u, 0xFFFFFFFFu}) {
    // Starts at 1, which none of the four values is, so the case of 0 cannot pass on an untouched
    // variable.
    uint32_t back = 1;
    std::string error;
    EXPECT_TRUE(ParseAdded(FormatAdded(value), &back, &error)) << error;
    EXPECT_EQ(back, value);
  }
  for (const char* bad : {"2024-13-01 10:00", "1979-01-01 00:00", "2108-01-01 00:00", "2024-01-01", "24-01-01 10:00",
                          "2024-01-01 24:00", "0x123456789", "yesterday"}) {
    uint32_t back = 0;
    std::string error;
    EXPECT_FALSE(ParseAdded(bad, &back, &error)) << bad;
  }
}

// A row of name=value pairs through the CSV reader.
std::string RowError(const std::string& header, const std::string& line) {
  std::vector<CatalogueRow> rows;
  std::vector<std::string> errors;
  if (!ReadCsvRows(header + "\n" + line + "\n", &rows, &errors)) return errors.front();
  DescriptionRecord r{};
  std::string error;
  return ApplyRow(rows.front(), true, RowDefaults{}, &r, &error) ? "" : error;
}

// Several cases sit one step past a limit: 2147483648 for a signed 32-bit size, 32768 for signed
// 16-bit downloads, 65536 for an unsigned 16-bit min_baud, 41 characters where 40 fit and 33 where
// 32 fit.
TEST(CatalogueFormats, RowsThatDoNotFitTheRecord) {
  const std::string header = "name,size,description,uploader,downloads,min_baud,added";
  struct Case {
    const char* line;
    const char* error;  // beginning of the message; empty when the row fits
  } cases[] = {
      {"ABCDEFGH.ANS,1,Fits,,0,0,", ""},
      {"ABCDEFGH.ANSI,1,Ext too long,,0,0,", "line 2: name: not an 8.3 name"},
      {"ABCDEFGHI.ANS,1,Base too long,,0,0,", "line 2: name: not an 8.3 name"},
      {"ART/CAT.ANS,1,Path,,0,0,", "line 2: name: a name holds no directory"},
      {"..,1,Dots,,0,0,", "line 2: name: not an 8.3 name"},
      {"CAT+.ANS,1,Odd character,,0,0,", "line 2: name: only letters"},
      {",1,No name,,0,0,", "line 2: name: missing"},
      {"CAT.ANS,1,,,0,0,", "line 2: description: 1 to 40 characters, not 0"},
      {"CAT.ANS,1,12345678901234567890123456789012345678901,,0,0,", "line 2: description: 1 to 40 characters, not 41"},
      {"CAT.ANS,1,Esc \x1b[2J,,0,0,", "line 2: description: U+001B is a control character"},
      {"CAT.ANS,1,Smile \xe2\x98\xba,,0,0,", "line 2: description: U+263A has no printable"},
      {"CAT.ANS,1,Bad \xff utf,,0,0,", "line 2: description: not valid UTF-8"},
      {"CAT.ANS,1,Ok,123456789012345678901234567890123,0,0,", "line 2: uploader: up to 32 characters, not 33"},
      {"CAT.ANS,-1,Ok,,0,0,", "line 2: size: out of range"},
      {"CAT.ANS,2147483648,Ok,,0,0,", "line 2: size: out of range"},
      {"CAT.ANS,1.5,Ok,,0,0,", "line 2: size: not a whole number"},
      {"CAT.ANS,,Ok,,0,0,", "line 2: size: not given, and there is no art file CAT.ANS"},
      {"CAT.ANS,1,Ok,,32768,0,", "line 2: downloads: out of range"},
      {"CAT.ANS,1,Ok,,0,65536,", "line 2: min_baud: out of range"},
      {"CAT.ANS,1,Ok,,0,0,2024-02-30 10:61", "line 2: added: date out of range"},
      {"CAT.ANS,1,Ok,,0,0", "line 2: 6 fields, the header has 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string error = RowError(header, c.line);
    EXPECT_EQ(error.substr(0, std::strlen(c.error)), c.error) << error;
  }
}

TEST(CatalogueFormats, CsvSyntax) {
  struct Case {
    const char* text;
    std::vector<std::vector<std::string>> fields;
    std::vector<int> lines;
    const char* error;
  } cases[] = {
      {"a,\"b,c\",\"say \"\"hi\"\"\"\r\nd,,e\n", {{"a", "b,c", "say \"hi\""}, {"d", "", "e"}}, {1, 2}, ""},
      {"\xEF\xBB\xBFx,y\n\n\nz,\"two\nlines\"\nw,v", {{"x", "y"}, {"z", "two\nlines"}, {"w", "v"}}, {1, 4, 6}, ""},
      {"a,b,\n", {{"a", "b", ""}}, {1}, ""},
      {"a,\"open\nstill open", {}, {}, "line 1: a quoted field that never ends"},
      {"a,b\nc,\"q\"x\n", {}, {}, "line 2: text after a closing quote"},
      {"a,b\nc,d\"e\n", {}, {}, "line 2: a quote inside a field"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<CsvLine> lines;
    std::string error;
    const bool ok = SplitCsv(c.text, &lines, &error);
    EXPECT_EQ(error.substr(0, std::strlen(c.error)), c.error);
    if (!ok) continue;
    // Only the count of fields is checked before the loop indexes c.lines too, so a case must give
    // one line number for each record.
    ASSERT_EQ(lines.size(), c.fields.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].fields, c.fields[i]);
      EXPECT_EQ(lines[i].nLine, c.lines[i]);
    }
  }
}

// Column names match in any letter case. Here the whole message is compared, not only its
// beginning.
TEST(CatalogueFormats, CsvHeaders) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"Name,DESCRIPTION\nA.ANS,x\n", ""},
      {"name,colour\n", "line 1: unknown column \"colour\""},
      {"name,size,name\n", "line 1: column \"name\" named twice"},
      {"size,description\n", "line 1: the header has no \"name\" column"},
      {"", "line 1: no header row"},
  };
  for (const Case& c : cases) {
    std::vector<CatalogueRow> rows;
    std::vector<std::string> errors;
    ReadCsvRows(c.text, &rows, &errors);
    EXPECT_EQ(errors.empty() ? "" : errors.front(), c.error) << c.text;
  }
}

// These cases concern form alone, so an entry with just a name passes, as do a size given as a
// string and a null member. 01 is read as the number 0, which leaves the 1 where a comma or brace
// belongs. A comma before ] makes the reader expect another object.
TEST(CatalogueFormats, JsonSyntax) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"[]", ""},
      {" [ {\"name\": \"A.ANS\", \"description\": \"x\", \"size\": \"12\", \"min_baud\": null} ] \n", ""},
      {"[{\"name\":\"A.ANS\"},{\"name\":\"B.ANS\"}]", ""},
      {"[{\"name\": \"Caf\\u00e9\\/\\t\"}]", ""},
      {"{\"name\": \"A.ANS\"}", "line 1: the catalogue must be an array"},
      {"[\n{\"name\": \"A.ANS\"}\n] x", "line 3: text after the end of the array"},
      {"[\n\n{\"name\": \"A.ANS\", \"colour\": 1}]", "line 3: unknown member \"colour\""},
      {"[{\"name\": \"A.ANS\", \"name\": null}]", "line 1: member \"name\" given twice"},
      {"[{\"name\": [\"A.ANS\"]}]", "line 1: the value of \"name\" must be a string, a number or null"},
      {"[{\"size\": true}]", "line 1: the value of \"size\" must be"},
      {"[{\"size\": 01}]", "line 1: expected , or } after a member"},
      {"[{\"size\": -}]", "line 1: a malformed number"},
      {"[{\"name\": \"\\ud800\"}]", "line 1: a lone high surrogate"},
      {"[{\"name\": \"\\udc00\"}]", "line 1: a lone low surrogate"},
      {"[{\"name\": \"tab\there\"}]", "line 1: a control character inside a string"},
      {"[{\"name\": \"\\x\"}]", "line 1: an unknown escape"},
      {"[{\"name\": \"open", "line 1: a string that never ends"},
      {"[{\"name\": \"A.ANS\"},]", "line 1: each entry must be an object"},
      {"[1]", "line 1: each entry must be an object"},
  };
  for (const Case& c : cases) {
    std::vector<CatalogueRow> rows;
    std::vector<std::string> errors;
    ReadJsonRows(c.text, &rows, &errors);
    const std::string error = errors.empty() ? "" : errors.front();
    EXPECT_EQ(error.substr(0, std::strlen(c.error)), c.error) << c.text << " gave " << error;
    // A prefix of length zero matches any message, so the cases that must succeed need this check
    // of their own.
    if (std::strlen(c.error) == 0) {
      EXPECT_TRUE(errors.empty()) << c.text;
    }
  }
}

// Size comes as a number and downloads as a string, and both end as integers. The surrogate pair
// D83D DE00 combines to 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, which is valid JSON and is
// refused only by ApplyRow.
TEST(CatalogueFormats, JsonEscapesAndNumbersBecomeFields) {
  std::vector<CatalogueRow> rows;
  std::vector<std::string> errors;
  ASSERT_TRUE(ReadJsonRows("[{\"name\": \"A.ANS\", \"description\": \"Caf\\u00e9 \\\"x\\\"\", \"size\": 5, "
                           "\"downloads\": \"7\"},\n {\"name\": \"B.ANS\", \"description\": \"\\ud83d\\ude00\", \"size\": 1}]",
                           &rows, &errors));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].nLine, 2);
  DescriptionRecord r{};
  std::string error;
  ASSERT_TRUE(ApplyRow(rows[0], true, RowDefaults{}, &r, &error)) << error;
  EXPECT_STREQ(r.szDescription, "Caf\x82 \"x\"");
  EXPECT_EQ(r.lSize, 5);
  EXPECT_EQ(r.nDownloads, 7);
  EXPECT_FALSE(ApplyRow(rows[1], true, RowDefaults{}, &r, &error));
  EXPECT_EQ(error, "line 2: description: U+1F600 has no printable code page 437 character");
}

// With false, ApplyRow changes an existing record. The row repeats that record's name, gives
// downloads and leaves added empty; an empty field keeps the old value just as an absent column
// does.
TEST(CatalogueFormats, MergeRowKeepsWhatItDoesNotGive) {
  std::vector<CatalogueRow> rows;
  std::vector<std::string> errors;
  ASSERT_TRUE(ReadCsvRows("name,downloads,added\nCP437.ANS,9,\n", &rows, &errors));
  DescriptionRecord r = AwkwardRecords()[2];
  const DescriptionRecord before = r;
  std::string error;
  ASSERT_TRUE(ApplyRow(rows[0], false, RowDefaults{}, &r, &error)) << error;
  EXPECT_EQ(r.nDownloads, 9);
  // Undoes the one intended change, so the full comparison shows that the other members stayed as
  // they were.
  r.nDownloads = before.nDownloads;
  ExpectSameRecords({r}, {before});
}

}  // namespace
