#pragma once
// The edition this translation unit is built for (1 or 2).  Stand-ins that serve both editions
// include the records without it and pick the forms by name.
#ifndef TAVRIK_EDITION
#error "TAVRIK_EDITION must be defined (1 or 2)"
#endif
constexpr int kEdition = TAVRIK_EDITION;
static_assert(kEdition == 1 || kEdition == 2, "TAVRIK_EDITION must be 1 or 2");
