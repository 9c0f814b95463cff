// The orders the listing can show the catalogue in. Only the showing changes:
// the list and the file keep catalogue order.
#pragma once

#include <cstdint>
#include <vector>

enum class ListOrder { kCatalogue, kName, kNewest, kMostDownloaded };

// The order after order, back to catalogue order after the last.
ListOrder NextListOrder(ListOrder order);
// Its name as the listing shows it.
const char* ListOrderName(ListOrder order);

// The list positions of the entries in order: by file name (case-blind),
// newest first (date added) or most downloaded first, equal ones in
// catalogue order. Catalogue order needs no table and gives an empty one.
// False when there is no memory for the sort (positions is then empty).
bool SortListPositions(ListOrder order, std::vector<uint32_t>& positions);
