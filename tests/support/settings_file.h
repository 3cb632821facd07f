// Builds the bytes of a settings file Q-D-RATE.DAT field by field. The
// reserved bytes get a pattern so that tests can see they are never written.
#pragma once

#include <cstdint>

#include "common/bytes.h"
#include "common/real6.h"
#include "common/settings_record.h"
#include "support/temp_dir.h"

namespace korvex::test {

struct SettingsFile {
  char data_drive = 'C';
  char lock_drive = 'C';
  std::int16_t background = 1;
  std::int16_t foreground = 15;
  double multi_user = 0;

  Bytes Build() const {
    Bytes b(kSettingsRecordSize);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 3);
    b[kDataDriveOffset] = static_cast<std::uint8_t>(data_drive);
    b[kLockDriveOffset] = static_cast<std::uint8_t>(lock_drive);
    SetInt16(b, kBackgroundColourOffset, background);
    SetInt16(b, kForegroundColourOffset, foreground);
    Real6(multi_user).WriteTo(b, kMultiUserSettingOffset);
    return b;
  }
  void WriteTo(const TempDir& dir) const { dir.Write(kSettingsFileName, Build()); }
};

}  // namespace korvex::test
