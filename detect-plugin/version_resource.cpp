// The plug-in's version block, kept in its own section of the library (format in
// version_block.h). Browsers take the plug-in's MIME type from "MIMEType"; no file extensions are
// declared.

#include "detect-plugin/version_block.h"

namespace {

// One key/value pair a line. A "\0" before a digit ends its literal: "\01" would be one octal
// escape.
// clang-format off
constexpr char kStrings[] =
    "MIMEType\0application/vnd.morvath.dux.vrdPlugin\0"
    "FileOpenName\0npvrddetectmoz\0"
    "InternalName\0vrddetectmoz\0"
    "OriginalFilename\0npvrddetect.so\0"
    "FileVersion\0" "1.0\0"
    "ProductVersion\0" "3.0\0"
    "CompanyName\0Morvath Corporation\0"
    "FileDescription\0Folion detection plug-in\0"
    "ProductName\0Folion\0"
    "LegalCopyright\0Copyright Morvath Corporation\0";
// clang-format on

constexpr version_block::Header kHeader = {
    .language = 0x0409,
    .codePage = 0x04E4,
    .fileVersion = {1, 0, 0, 0},
    .productVersion = {3, 0, 0, 0},
};

// The section name is version_block::kVersionSection.
[[gnu::used, gnu::section(".nuv_version")]] constexpr auto kVersionBlock =
    version_block::encode(kHeader, kStrings);

}  // namespace
