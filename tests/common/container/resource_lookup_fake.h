// A stand-in for the resource lookup in the container tests: it serves named resource files from
// one folder and counts the lookups per name, so tests can see when a table is read again.
#pragma once

#include <string>

namespace paravon_test::resources {

// The folder the lookup serves files from; an empty folder name serves nothing.
void serveFrom(std::string const& folder);
// How often `name` was asked for since the last serveFrom.
int lookups(std::string const& name);

}  // namespace paravon_test::resources
