// The family argument of an entry point: a name of the family table, converted and checked.
#ifndef MRRLIFE_FAMILY_ARGUMENT_H
#define MRRLIFE_FAMILY_ARGUMENT_H

#include <string>

#include "call_boundary.h"
#include "family_table.h"

namespace mrrlife {

// The family named by `family`, a single string: refused with the table's
// names when it names none, and, with `remedy` telling what to do instead,
// when it has a threshold.
inline const family::Family& family_without_threshold(SEXP family, const char* remedy) {
  const std::string name = single_string(family);
  const family::Family* f = family::find(name.c_str());
  if (f == nullptr) {
    std::string text = "'family' must be one of ";
    for (int i = 0; i < family::table_size; ++i) {
      if (i > 0) text += ", ";
      text += std::string("\"") + family::table[i].name + "\"";
    }
    fail(Failure::invalid_argument, text + ", not \"" + name + "\"");
  }
  if (f->threshold)
    fail(Failure::invalid_argument, "'family' \"" + name + "\" has a threshold t0: " + remedy);
  return *f;
}

}  // namespace mrrlife

#endif
