// Named values of the instrument's registry keys under HKEY_LOCAL_MACHINE, with defaults written
// back where a value is missing: a value whose text is empty counts as missing, is overwritten
// with the default and the default is returned. Key paths have no leading backslash
// ("SOFTWARE\Norvane\Veltro\Configuration"); a missing key is created. Failures of the registry
// raise ERegistryException to the caller.
#pragma once

#include "platform/com/Variant.h"

#include <string>

namespace GlobalDeclares {

inline constexpr const char* ConfigurationKey = "SOFTWARE\\Norvane\\Veltro\\Configuration";
inline constexpr const char* DetectorKey = "SOFTWARE\\Norvane\\Veltro\\Configuration\\Detector";

// The value as text when it is not empty; otherwise the default, after writing it.
std::string GetRegSetting(const std::string& keyPath, const std::string& name,
                          const std::string& defaultText);
// The value (a text, or the number of a DWORD value) when its text is not empty; otherwise the
// default, after writing its text.
com::Variant GetRegValue(const std::string& keyPath, const std::string& name,
                         const VARIANT& defaultValue);
// Writes the text as the value.
void SetRegSetting(const std::string& keyPath, const std::string& name, const std::string& text);
// Makes sure the sub-key exists under the parent key.
void EnsureRegKey(const std::string& parentPath, const std::string& subKey);

} // namespace GlobalDeclares
