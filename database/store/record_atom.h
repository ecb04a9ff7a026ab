// Record atoms: one database record stored as one atom inside the data molecule of a ".xdb" file.
//
// In a file (size and type big-endian):
//   OFFSET  SIZE      FIELD
//        0     4      size: 12 + payload length
//        4     4      type: "RAW@" raw bytes, "XML@" XML text, "RAW#"/"XML#" compressed (refused)
//        8     4      record identifier, signed, in the byte order of the platform that wrote it
//                     (never converted; the database's flags record that order)
//       12  size-12   payload: a Chunk's bytes, or the XML text the engine's serializer produced
//
// In memory a record atom's host data is an atom buffer (atom.h): words 0 and 1 in host order,
// word 2 the identifier as stored, then the payload. A record atom made with no arguments has no
// host data until `swap` gives it one.
#pragma once

#include <cstdint>

#include "database/store/atom.h"

// A payload must leave room for the fixed part within a signed 32-bit atom size.
constexpr uint32_t kMaxRecordPayload = INT32_MAX - kRecordAtomHeaderSize;
