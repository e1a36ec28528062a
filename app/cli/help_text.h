// `--help`: every command, option, exit status and setting, each line in the
// user's language by the rule of every line the command line prints.
#pragma once

#include <string>

std::string helpText();
