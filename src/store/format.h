#pragma once
// Byte layout of the container and backup files. The format is described in
// docs/file-format.md; this header only names its numbers.

#include <cstddef>
#include <cstdint>

namespace pv::format {

inline constexpr char kSignature[] = "WebPg";       // written as is
inline constexpr char kSignatureLower[] = "webpg";  // compared without regard to case
inline constexpr std::int16_t kVersion = 1;
inline constexpr std::int16_t kSubVersion = 1;
inline constexpr std::uint16_t kCipherKey = 241;
inline constexpr char kBackupSuffix[] = ".~wp";

// A backup of some records only: a header whose creation date is this mark
// (never a date, so no reader takes it for a full backup of a container),
// then the container's header, the record count and the records, each after
// its index.
namespace partial {
inline constexpr char kMark[] = "PVPART01";  // 8 bytes in the createdDate field
inline constexpr std::size_t kHeader = 35;   // the container's header, 35 bytes
inline constexpr std::size_t kCount = 70;    // uint32
inline constexpr std::size_t kRecords = 74;  // uint32 index + 1590-byte record, each
inline constexpr std::size_t kIndexedRecordSize = 4 + 1590;
// After the records and before the identity: what the change is about to
// write, so that recovery can tell a change saved whole from one cut short
// and from a later change. The mark, the container's header after the change,
// then each backed-up record's new bytes (1590 each), in record order.
inline constexpr char kNextMark[] = "PVBKNX01";  // 8 bytes, no terminator written
inline constexpr std::size_t kNextFixed = 8 + 35;
}  // namespace partial

// Header: 35 bytes at offset 0.
inline constexpr std::size_t kHeaderSize = 35;
namespace header {
inline constexpr std::size_t kSignature = 0;        // 5 bytes
inline constexpr std::size_t kVersion = 5;          // int16
inline constexpr std::size_t kSubVersion = 7;       // int16
inline constexpr std::size_t kDirectoryOffset = 9;  // uint32
inline constexpr std::size_t kEntryCount = 13;      // uint32
inline constexpr std::size_t kCreatedDate = 17;     // 8 bytes
inline constexpr std::size_t kPassword = 25;        // 10 bytes, scrambled
inline constexpr std::size_t kSignatureSize = 5;
inline constexpr std::size_t kDateSize = 8;
inline constexpr std::size_t kPasswordSize = 10;
}  // namespace header

// Directory record: 1590 bytes each, back to back at the directory offset.
inline constexpr std::size_t kRecordSize = 1590;
namespace record {
inline constexpr std::size_t kName = 0;               // 256
inline constexpr std::size_t kKind = 256;             // int16
inline constexpr std::size_t kOffset = 258;           // uint32
inline constexpr std::size_t kDataLength = 262;       // uint32
inline constexpr std::size_t kCreatedDate = 266;      // 8
inline constexpr std::size_t kModifiedDate = 274;     // 8
inline constexpr std::size_t kAccessedDate = 282;     // 8
inline constexpr std::size_t kExtraCode = 290;        // 4
inline constexpr std::size_t kFileSize = 294;         // int32
inline constexpr std::size_t kOwner = 298;            // 256
inline constexpr std::size_t kCompanionFolder = 554;  // 256
inline constexpr std::size_t kCompanionPath = 810;    // 256
inline constexpr std::size_t kBookmark = 1066;        // 256
inline constexpr std::size_t kMemo = 1322;            // 256
inline constexpr std::size_t kReserved = 1578;        // 10
inline constexpr std::size_t kReservedWord = 1588;    // int16
inline constexpr std::size_t kTextSize = 256;
inline constexpr std::size_t kDateSize = 8;
inline constexpr std::size_t kExtraCodeSize = 4;
inline constexpr std::size_t kReservedSize = 10;
}  // namespace record

inline constexpr std::int16_t kKindFile = 0;
inline constexpr std::int16_t kKindFolder = 99;

// Limits: the entry counter is 16 bits wide on readers of this format, and
// every offset and length is 32 bits.
inline constexpr std::uint32_t kMaxEntries = 65536;
inline constexpr std::uint64_t kMaxFileBytes = 0xFFFFFFFFull;  // exclusive bound: < 4 GiB

inline constexpr char kFolderDate[] = "20020801";
inline constexpr char kExtraCode[] = "0000";

}  // namespace pv::format
