#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#include "recovery/recovery_rules.h"

namespace tapirex::bench {

// Takes the options every study program shares out of its command line before it reads its
// own: `--rule NAME=VALUE` (any number) sets a tolerance of the recovery's table for the run,
// `--rules` prints the table. Returns -1 to go on, else the status to exit with. A run with
// rules set says so first, so that its figures are not taken for the built-in table's.
inline int TakeRuleOptions(int& argc, char** argv) {
  int kept = 1;
  std::string set;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rules") == 0) {
      std::fputs(recovery::DescribeRules().c_str(), stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--rule") == 0) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s: --rule needs NAME=VALUE (--rules lists the names)\n", argv[0]);
        return 2;
      }
      const std::string problem = recovery::SetRule(argv[++i]);
      if (!problem.empty()) {
        std::fprintf(stderr, "%s: %s\n", argv[0], problem.c_str());
        return 2;
      }
      set += std::string(set.empty() ? "" : " ") + argv[i];
      continue;
    }
    argv[kept++] = argv[i];
  }
  argc = kept;
  argv[argc] = nullptr;
  if (!set.empty()) std::printf("rules set: %s\n", set.c_str());
  return -1;
}

}  // namespace tapirex::bench
