#include <gmock/gmock.h>

#include "zvec_host/settings.h"

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  // Make every mistake in placement or ordering show.
  const zvec_host::ScopedSetting poison("poison", "1");
  const zvec_host::ScopedSetting checkSchedule(ConfigKey::kCheckSchedule, 1);
  return RUN_ALL_TESTS();
}
