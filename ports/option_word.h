// An option word of the property store and the integer code it stands for.
#pragma once

struct OptionWord {
  const char* word;
  int code;
};
