// The archive side of extraction: the end record found from the back (with
// its Zip64 extension), then the central directory's entries in its order,
// each read at its local header and completed by its central record (sizes,
// CRC, attributes, names, extra fields).
#pragma once
#include <stdint.h>

#include "package/sfxstate.h"

const int kNotSupportedString = 13;  // "not supported archive format."

// File position of the central directory (above 0), or 0: refused, also
// when its records do not fill it exactly or two entries share bytes. The
// end record is the one nearest to the end of the file (searched no further
// back than zipStart, where the zip behind a program begins); an archive
// lying whole in an earlier end record's comment is that comment's text.
// The stream is left at offset 0.
int64_t OpenZipArchive(int64_t fileSize, int64_t zipStart = 0);
// 1 with the central directory's next entry read and the stream at its data
// (or with entry->damaged set and nothing to read), 0 at the end.
int FindNextLocalHeader(ZipEntry* entry);
// Called right behind a local signature: 1 entry read, 0 no entry here.
int ReadLocalHeader(ZipEntry* entry, uint8_t* scratch);
// Completes the entry from its central record (extra block, name, sizes and
// CRC of a data descriptor): the entry's file attributes.
uint32_t DecodeEntryName(ZipEntry* entry, const uint8_t* centralExtra, uint32_t centralExtraLength);
void ParseExtraFields(ZipEntry* entry, const uint8_t* data, uint32_t length, int local);
// Whether narrow name bytes are to be read as UTF-8.
int IsUtf8Name(const char* name);
