// The site's directory. Every file goes in through a temporary name beside
// it (.mx-web-XXXXXX, made exclusively) and a rename, so a web server never
// serves half a page or image; a temporary left by a killed run is removed
// by the next. Nothing else of the directory is touched but the files the
// tool names here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cattool {

inline constexpr char kTemporaryPrefix[] = ".mx-web-";

class SiteDirectory {
 public:
  // Makes root (one level) and its art, img and piece folders when missing.
  bool Open(const std::string& root, std::string* error);
  const std::string& root() const { return root_; }
  std::string PathOf(const std::string& relative) const { return root_ + "/" + relative; }

  // A new empty temporary file in the folder of relative, readable by all;
  // its path, or empty on a failure.
  std::string MakeTemporary(const std::string& relative) const;
  // Gives a temporary file the name relative.
  bool Install(const std::string& temporary, const std::string& relative) const;

  // Writes text as relative unless the file holds it already; *changed
  // tells which.
  bool WriteText(const std::string& relative, std::string_view text, bool* changed, std::string* error) const;
  // Copies the file at source in as relative, at most largest bytes.
  bool CopyIn(const std::string& source, const std::string& relative, uint64_t largest, std::string* error) const;
  // Reads relative whole, at most largest bytes; false when it is not there.
  bool ReadText(const std::string& relative, size_t largest, std::string* text) const;
  bool Exists(const std::string& relative) const;
  // Removes relative; a file already gone is no failure.
  bool Remove(const std::string& relative) const;
  // Removes the temporaries a killed run left in the site's folders.
  void RemoveLeftTemporaries() const;

 private:
  std::string root_;
};

}  // namespace cattool
