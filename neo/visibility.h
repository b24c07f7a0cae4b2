// Interfaces shared by every component carry default visibility, so that a
// component built with hidden visibility still sees their one type identity.
#pragma once

#define NEO_API __attribute__((visibility("default")))
