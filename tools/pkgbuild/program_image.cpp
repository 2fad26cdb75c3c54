/*
 * Reads a PE file held in memory into a ProgramImage. ReadProgramImage goes from the MZ header
 * over the COFF and optional headers to the data directories and the section table, builds a
 * Layout from them, then calls ReadExports, ReadVersion and ReadCertificate in that order. Layout
 * turns relative virtual addresses into file offsets and Bytes does the bounds-checked reads; both
 * work on the caller's string by reference, so it has to outlive them. The first part that fails
 * ends the reading with a reason, and the image then holds what was filled up to there.
 */
#include "tools/pkgbuild/program_image.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr size_t kDosHeaderSize = 64;
// Where the MZ header keeps the file offset of the PE signature.
constexpr size_t kLfanewAt = 0x3c;
constexpr size_t kCoffHeaderSize = 20;
constexpr size_t kSectionHeaderSize = 40;
constexpr size_t kMaxSections = 96;  // what the Windows loader takes
// The directory count is a field of the file; this cap keeps it within the fixed array
// ReadProgramImage fills.
constexpr size_t kMaxDataDirectories = 16;
constexpr size_t kExportDirectory = 0;
constexpr size_t kResourceDirectory = 2;
constexpr size_t kCertificateDirectory = 4;
constexpr size_t kMaxNameLength = 1024;
// Set in a resource entry's offset when it leads to a further directory, clear when it leads to a
// data entry.
constexpr uint32_t kResourceSubdirectory = 0x80000000u;
constexpr uint32_t kVersionResource = 16;
constexpr uint32_t kFixedInfoSignature = 0xFEEF04BDu;
constexpr size_t kFixedInfoSize = 52;
constexpr uint16_t kCertificatePkcsSignedData = 2;
constexpr uint16_t kFileExecutableImage = 0x0002;
constexpr uint16_t kFileDll = 0x2000;
constexpr uint16_t kMagicPe32 = 0x10b;
constexpr uint16_t kMagicPe32Plus = 0x20b;

// Little-endian reads of a byte string, each after a bounds check.
class Bytes {
 public:
  explicit Bytes(const std::string& bytes) : b_(bytes) {}
  size_t size() const { return b_.size(); }
  bool Has(size_t offset, size_t length) const {
    // The subtraction runs once offset <= size is known, so it cannot wrap, while offset + length
    // could. In 100 bytes, offset 96 with length 4 passes and offset 97 fails, as 4 > 3; length 0
    // still passes at offset 100.
    return offset <= b_.size() && length <= b_.size() - offset;
  }
  // On false *value keeps what it had, so a caller tests the result or has checked the range
  // before.
  bool U16(size_t offset, uint16_t* value) const {
    if (!Has(offset, 2)) return false;
    *value = static_cast<uint16_t>(Byte(offset) | Byte(offset + 1) << 8);
    return true;
  }
  bool U32(size_t offset, uint32_t* value) const {
    if (!Has(offset, 4)) return false;
    *value = static_cast<uint32_t>(Byte(offset)) | static_cast<uint32_t>(Byte(offset + 1)) << 8 |
             static_cast<uint32_t>(Byte(offset + 2)) << 16 | static_cast<uint32_t>(Byte(offset + 3)) << 24;
    return true;
  }
  // No check of its own: substr throws for an offset past the end and shortens a length that runs
  // over it, so the range has to be settled before the call.
  std::string Slice(size_t offset, size_t length) const { return b_.substr(offset, length); }

 private:
  // Without the cast, a byte from 0x80 on could be sign-extended and spoil the upper bits of U16
  // and U32.
  unsigned Byte(size_t offset) const { return static_cast<unsigned char>(b_[offset]); }
  const std::string& b_;
};

struct Section {
  uint32_t virtualAddress = 0;
  uint32_t span = 0;  // bytes of the file mapped from rawOffset on
  uint32_t rawOffset = 0;
};

// One data directory entry; both fields stay 0 for a directory the optional header does not list.
struct Directory {
  uint32_t address = 0;
  uint32_t size = 0;
};

// The image as laid out in the file: where each relative virtual address lives.
class Layout {
 public:
  Layout(const Bytes& bytes, uint32_t headerSize, std::vector<Section> sections)
      : bytes_(bytes), headerSize_(headerSize), sections_(std::move(sections)) {}

  // The file offset of `length` bytes at `rva`, all of them in the file and in
  // one section (or in the headers).
  bool Offset(uint32_t rva, size_t length, size_t* offset) const {
    size_t available = 0;
    if (!Span(rva, offset, &available) || length > available) return false;
    return true;
  }
  // The file offset of `rva` and how many bytes of its section follow it.
  bool Span(uint32_t rva, size_t* offset, size_t* available) const {
    // Addresses in the headers are file offsets as they stand. A header size beyond the file is
    // cut to its end: header size 0x400 in a file of 0x300 bytes leaves 0x100 bytes from address
    // 0x200.
    if (rva < headerSize_ && bytes_.Has(rva, 0)) {
      *offset = rva;
      *available = std::min<size_t>(headerSize_, bytes_.size()) - rva;
      return true;
    }
    for (const Section& section : sections_) {
      // Testing the lower bound first keeps the unsigned subtraction from wrapping. A section at
      // 0x1000 with span 0x200 and raw offset 0x400 maps 0x1010 to file offset 0x410, with 0x1F0
      // bytes left.
      if (rva < section.virtualAddress || rva - section.virtualAddress >= section.span) continue;
      const size_t into = rva - section.virtualAddress;
      const size_t start = static_cast<size_t>(section.rawOffset) + into;
      // The section's whole span has to be in the file, not just the bytes asked for, so that
      // *available can be relied on.
      if (!bytes_.Has(section.rawOffset, section.span)) return false;
      *offset = start;
      *available = section.span - into;
      return true;
    }
    return false;
  }
  // The zero-terminated name at `rva`, at most kMaxNameLength bytes.
  bool Name(uint32_t rva, std::string* name) const {
    size_t offset = 0;
    size_t available = 0;
    if (!Span(rva, &offset, &available)) return false;
    // One byte more than the limit is taken, so that a name of exactly 1024 bytes still shows its
    // zero; a longer one shows none and fails.
    const std::string text = bytes_.Slice(offset, std::min(available, kMaxNameLength + 1));
    const size_t end = text.find('\0');
    if (end == std::string::npos) return false;
    *name = text.substr(0, end);
    return true;
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  const Bytes& bytes_;
  uint32_t headerSize_;
  std::vector<Section> sections_;
};

// Returns false so that a caller can set the reason and give up in one statement.
bool Damaged(std::string* problem, const std::string& why) {
  *problem = "a damaged PE file: " + why;
  return false;
}

// Walks the name table; entry i of the ordinal table gives the index into the function table for
// name i. Functions exported by ordinal alone have no name and do not appear in image->exports.
bool ReadExports(const Layout& layout, const Directory& directory, ProgramImage* image,
                 std::string* problem) {
  const Bytes& bytes = layout.bytes();
  size_t at = 0;
  uint32_t functions = 0, names = 0, functionTable = 0, nameTable = 0, ordinalTable = 0;
  if (!layout.Offset(directory.address, 40, &at) || !bytes.U32(at + 20, &functions) ||
      !bytes.U32(at + 24, &names) || !bytes.U32(at + 28, &functionTable) ||
      !bytes.U32(at + 32, &nameTable) || !bytes.U32(at + 36, &ordinalTable)) {
    return Damaged(problem, "its export directory lies outside the file");
  }
  // A directory without names is no damage, and its tables are then not looked up.
  if (names == 0) return true;
  size_t functionsAt = 0, namesAt = 0, ordinalsAt = 0;
  // Bounding the counts by a quarter of the file keeps the products below from overflowing a
  // 32-bit size_t, where 0x40000001 * 4 would come out as 4.
  if (functions > bytes.size() / 4 || names > bytes.size() / 4 ||
      !layout.Offset(functionTable, static_cast<size_t>(functions) * 4, &functionsAt) ||
      !layout.Offset(nameTable, static_cast<size_t>(names) * 4, &namesAt) ||
      !layout.Offset(ordinalTable, static_cast<size_t>(names) * 2, &ordinalsAt)) {
    return Damaged(problem, "the tables of its export directory lie outside the file");
  }
  for (uint32_t i = 0; i < names; ++i) {
    uint32_t nameRva = 0;
    uint16_t ordinal = 0;
    uint32_t function = 0;
    std::string name;
    // The results of these two reads need no test, as Offset has shown that both tables lie wholly
    // in the file.
    bytes.U32(namesAt + 4 * static_cast<size_t>(i), &nameRva);
    bytes.U16(ordinalsAt + 2 * static_cast<size_t>(i), &ordinal);
    if (!layout.Name(nameRva, &name) || name.empty()) {
      return Damaged(problem, "an exported name lies outside the file");
    }
    // The ordinal table holds indexes from 0, without the ordinal base: with 3 functions, 0 to 2
    // are valid. A zero address is an unused slot.
    if (ordinal >= functions || !bytes.U32(functionsAt + 4 * static_cast<size_t>(ordinal), &function) ||
        function == 0) {
      return Damaged(problem, "the export " + name + " leads to no function");
    }
    image->exports.push_back(name);
  }
  return true;
}

// One entry of a resource directory: the id wanted, or the first when `id` is 0.
bool ResourceEntry(const Layout& layout, uint32_t directory, uint32_t id,
                   uint32_t* target, bool* found) {
  const Bytes& bytes = layout.bytes();
  size_t at = 0;
  uint16_t named = 0, ids = 0;
  // False means that the directory does not fit its section; one that is whole but lacks the id
  // gives true with *found false. *target keeps the subdirectory bit for the caller to test.
  if (!layout.Offset(directory, 16, &at) || !bytes.U16(at + 12, &named) || !bytes.U16(at + 14, &ids)) {
    return false;
  }
  // Entries with names come first, then those with ids, 8 bytes each. Two 16-bit counts make at
  // most 131070 entries, so count * 8 cannot overflow.
  const size_t count = static_cast<size_t>(named) + ids;
  size_t entries = 0;
  if (!layout.Offset(directory + 16, count * 8, &entries)) return false;
  *found = false;
  for (size_t i = 0; i < count; ++i) {
    uint32_t name = 0, offset = 0;
    bytes.U32(entries + 8 * i, &name);
    bytes.U32(entries + 8 * i + 4, &offset);
    // The named entries are passed over when an id is wanted, because their first field locates a
    // string. With id 0 the first entry of either kind is taken.
    if (id != 0 && (i < named || name != id)) continue;
    *found = true;
    *target = offset;
    return true;
  }
  return true;
}

// Encodes one code point in one to four bytes: U+00E9 gives 0xC3 0xA9. Surrogates are not refused
// here; Text has replaced them before.
void AppendUtf8(uint32_t c, std::string* out) {
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | c >> 6);
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += static_cast<char>(0xE0 | c >> 12);
    *out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | c >> 18);
    *out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    *out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// A block of the version resource: length, value length, type, a UTF-16 key,
// the value and the children, each part on a 4-byte boundary of the resource.
struct VersionBlock {
  // The positions count from the start of the file. After a successful Block neither value +
  // valueLength nor children lies beyond end.
  size_t end = 0;
  std::string key;
  size_t value = 0;
  size_t valueLength = 0;  // bytes
  uint16_t type = 0;
  size_t children = 0;
};

// Walks the tree of version blocks: Read takes the root, Children steps through a block's
// children, Block parses one and Text decodes keys and values. The base and size given must
// already be known to lie in the file, since Text does not test its reads.
class VersionReader {
 public:
  VersionReader(const Bytes& bytes, size_t base) : bytes_(bytes), base_(base) {}

  // Counts from base_, as the resource need not start at a multiple of 4 in the file: with base
  // 0x402, position 0x407 is 5 bytes in, rounds to 8 and gives 0x40A.
  size_t Align(size_t at) const { return base_ + ((at - base_ + 3) & ~static_cast<size_t>(3)); }

  // Text of UTF-16 units from `at` up to a zero unit or `end`; false when no
  // zero ends it within `end` and `needZero` asks for one.
  bool Text(size_t at, size_t end, bool needZero, std::string* text, size_t* after) const {
    text->clear();
    for (size_t i = at; i + 2 <= end; i += 2) {
      uint16_t unit = 0;
      bytes_.U16(i, &unit);
      if (unit == 0) {
        *after = i + 2;
        return true;
      }
      uint32_t c = unit;
      // A surrogate pair makes one code point and its second unit is skipped: 0xD83D 0xDE00 gives
      // 0x10000 + 0xF400 + 0x200 = 0x1F600. A lone half becomes '?', which keeps the result valid
      // UTF-8.
      if (unit >= 0xD800 && unit < 0xDC00 && i + 4 <= end) {
        uint16_t low = 0;
        bytes_.U16(i + 2, &low);
        if (low >= 0xDC00 && low < 0xE000) {
          c = 0x10000 + ((unit - 0xD800u) << 10) + (low - 0xDC00u);
          i += 2;
        } else {
          c = '?';
        }
      } else if (unit >= 0xD800 && unit < 0xE000) {
        c = '?';
      }
      AppendUtf8(c, text);
    }
    *after = end;
    return !needZero;
  }

  bool Block(size_t at, size_t limit, VersionBlock* block) const {
    uint16_t length = 0, valueLength = 0;
    // The length counts the whole block, its 6 header bytes and its children included. Refusing
    // less than 6 also guarantees that Children moves forward with each block.
    if (at > limit || limit - at < 6 || !bytes_.U16(at, &length) || !bytes_.U16(at + 2, &valueLength) ||
        !bytes_.U16(at + 4, &block->type) || length < 6 || length > limit - at) {
      return false;
    }
    block->end = at + length;
    size_t after = 0;
    if (!Text(at + 6, block->end, true, &block->key, &after)) return false;
    // Alignment can step past the end of a block that stops after its key. The clamp then gives an
    // empty value, and the subtraction two lines down cannot wrap.
    block->value = std::min(Align(after), block->end);
    // Type 1 is text, whose length is counted in UTF-16 units: 5 means 10 bytes. A length beyond
    // the block is cut to it.
    block->valueLength = block->type == 1 ? 2 * static_cast<size_t>(valueLength) : valueLength;
    block->valueLength = std::min(block->valueLength, block->end - block->value);
    block->children = std::min(Align(block->value + block->valueLength), block->end);
    return true;
  }

  // Calls `each` for every child block; false when one does not parse.
  template <typename Each>
  bool Children(const VersionBlock& parent, Each each) const {
    // Aligning after the last child may lead past parent.end; the condition stops there, before
    // the subtraction below could wrap.
    for (size_t at = parent.children; at < parent.end;) {
      if (parent.end - at < 6) break;  // padding
      VersionBlock child;
      if (!Block(at, parent.end, &child)) return false;
      if (!each(child)) return false;
      at = Align(child.end);
    }
    return true;
  }

  // Fills the numbers, then the strings, and sets present last, so that present stands for a
  // resource parsed to its end. A failure may leave the earlier fields filled.
  bool Read(size_t size, ProgramVersion* version) const {
    VersionBlock root;
    if (!Block(base_, base_ + size, &root) || root.key != "VS_VERSION_INFO") return false;
    uint32_t signature = 0, fileHigh = 0, fileLow = 0, productHigh = 0, productLow = 0;
    if (root.valueLength < kFixedInfoSize || !bytes_.U32(root.value, &signature) ||
        signature != kFixedInfoSignature || !bytes_.U32(root.value + 8, &fileHigh) ||
        !bytes_.U32(root.value + 12, &fileLow) || !bytes_.U32(root.value + 16, &productHigh) ||
        !bytes_.U32(root.value + 20, &productLow)) {
      return false;
    }
    // Each word holds two parts, the more significant one in its upper half: 0x00010002 and
    // 0x00030004 give 1.2.3.4.
    const uint32_t parts[4] = {fileHigh, fileLow, productHigh, productLow};
    for (int i = 0; i < 2; ++i) {
      version->file[2 * i] = static_cast<uint16_t>(parts[i] >> 16);
      version->file[2 * i + 1] = static_cast<uint16_t>(parts[i] & 0xFFFF);
      version->product[2 * i] = static_cast<uint16_t>(parts[2 + i] >> 16);
      version->product[2 * i + 1] = static_cast<uint16_t>(parts[2 + i] & 0xFFFF);
    }
    bool tableRead = false;
    const bool parsed = Children(root, [&](const VersionBlock& info) {
      if (info.key != "StringFileInfo") return true;
      return Children(info, [&](const VersionBlock& table) {
        // tableRead lies outside both walks, so later tables are skipped even when they stand in
        // another StringFileInfo block.
        if (tableRead) return true;
        tableRead = true;
        return Children(table, [&](const VersionBlock& entry) {
          std::string value;
          size_t after = 0;
          // A value may fill its length without a closing zero, so none is asked for.
          Text(entry.value, entry.value + entry.valueLength, false, &value, &after);
          // When a key comes twice, emplace keeps the first value.
          version->strings.emplace(entry.key, value);
          return true;
        });
      });
    });
    if (!parsed) return false;
    version->present = true;
    return true;
  }

 private:
  const Bytes& bytes_;
  size_t base_;
};

// Goes down the three levels of the resource tree: the version type, its first name, that name's
// first language. A file without a version resource succeeds with version.present false.
bool ReadVersion(const Layout& layout, const Directory& directory, ProgramImage* image,
                 std::string* problem) {
  const uint32_t root = directory.address;
  uint32_t type = 0, name = 0, language = 0;
  bool found = false;
  if (!ResourceEntry(layout, root, kVersionResource, &type, &found)) {
    return Damaged(problem, "its resource directory lies outside the file");
  }
  if (!found) return true;
  const auto subdirectory = [&](uint32_t offset, uint32_t* next) {
    bool any = false;
    return (offset & kResourceSubdirectory) != 0 &&
           ResourceEntry(layout, root + (offset & ~kResourceSubdirectory), 0, next, &any) && any;
  };
  size_t entry = 0;
  uint32_t data = 0, size = 0;
  size_t at = 0;
  // Offsets within the tree count from its root, so 0x58 under a root at 0x3000 is address 0x3058.
  // The address in the 16-byte data entry is relative to the image instead and goes to Offset
  // without the root.
  if (!subdirectory(type, &name) || !subdirectory(name, &language) ||
      (language & kResourceSubdirectory) != 0 || !layout.Offset(root + language, 16, &entry) ||
      !layout.bytes().U32(entry, &data) || !layout.bytes().U32(entry + 4, &size) ||
      !layout.Offset(data, size, &at)) {
    return Damaged(problem, "its version resource lies outside the file");
  }
  if (!VersionReader(layout.bytes(), at).Read(size, &image->version)) {
    return Damaged(problem, "its version resource does not parse");
  }
  return true;
}

bool ReadCertificate(const Bytes& bytes, const Directory& directory, ProgramImage* image,
                     std::string* problem) {
  // The certificate table's address is a file offset, not a virtual address.
  uint32_t length = 0;
  uint16_t type = 0;
  // The entry's length includes its 8-byte header, so 1000 leaves a signature of 992 bytes, and
  // less than 8 would wrap in the subtraction below.
  if (!bytes.Has(directory.address, directory.size) || !bytes.U32(directory.address, &length) ||
      !bytes.U16(directory.address + 6, &type) || length < 8 || length > directory.size) {
    return Damaged(problem, "its certificate table lies outside the file");
  }
  image->certificateTable = true;
  // Another certificate type leaves signature empty with certificateTable true, which tells it
  // from a file without a table.
  if (type == kCertificatePkcsSignedData) image->signature = bytes.Slice(directory.address + 8, length - 8);
  return true;
}

// Chooses the message by the file's first bytes. A file shorter than the head it is compared with
// does not match, so an empty one reaches the last line.
std::string NotPe(const std::string& bytes) {
  const auto starts = [&](const char* head, size_t length) { return bytes.compare(0, length, head, length) == 0; };
  // The literal is split because E is a hex digit and would be read as part of the \x7f escape.
  if (starts("\x7f" "ELF", 4)) return "not a PE file: a Linux (ELF) program";
  if (starts("PK\x03\x04", 4)) return "not a PE file: a zip archive";
  if (starts("#!", 2)) return "not a PE file: a script";
  if (starts("MZ", 2)) {
    return bytes.size() < kDosHeaderSize
               ? "not a PE file: " + std::to_string(bytes.size()) + " bytes, too short for an MZ header"
               : std::string("not a PE file: an MZ header without a PE header");
  }
  return "not a PE file";
}

}  // namespace

// An absent key and an empty value give the same result.
std::string ProgramVersion::String(const std::string& key) const {
  const auto it = strings.find(key);
  return it == strings.end() ? std::string() : it->second;
}

bool ProgramImage::Exports(const std::string& name) const {
  return std::find(exports.begin(), exports.end(), name) != exports.end();
}

bool ReadProgramImage(const std::string& data, ProgramImage* image, std::string* problem) {
  *image = ProgramImage();
  const Bytes bytes(data);
  uint32_t peAt = 0;
  uint32_t signature = 0;
  // 0x00004550 is "PE" and two zero bytes read little-endian. U32 checks peAt itself, so an offset
  // beyond the file counts as no PE file rather than a damaged one.
  if (bytes.size() < kDosHeaderSize || data.compare(0, 2, "MZ") != 0 || !bytes.U32(kLfanewAt, &peAt) ||
      !bytes.U32(peAt, &signature) || signature != 0x00004550u) {
    *problem = NotPe(data);
    return false;
  }
  const size_t coff = static_cast<size_t>(peAt) + 4;
  uint16_t sections = 0, optionalSize = 0, characteristics = 0, magic = 0;
  if (!bytes.Has(coff, kCoffHeaderSize) || !bytes.U16(coff, &image->machine) ||
      !bytes.U16(coff + 2, &sections) || !bytes.U16(coff + 16, &optionalSize) ||
      !bytes.U16(coff + 18, &characteristics)) {
    return Damaged(problem, "its file header lies outside the file");
  }
  const size_t optional = coff + kCoffHeaderSize;
  if (optionalSize < 2 || !bytes.Has(optional, optionalSize) || !bytes.U16(optional, &magic)) {
    return Damaged(problem, "it has no optional header");
  }
  if (magic != kMagicPe32 && magic != kMagicPe32Plus) {
    char text[64];
    std::snprintf(text, sizeof(text), "its optional header has the unknown magic 0x%x", magic);
    return Damaged(problem, text);
  }
  image->pe32Plus = magic == kMagicPe32Plus;
  image->library = (characteristics & kFileDll) != 0;
  if ((characteristics & kFileExecutableImage) == 0) {
    return Damaged(problem, "it is not marked as an executable image");
  }
  // PE32+ has wider fields before the directories, so they start at 112 instead of 96, with their
  // count in the 4 bytes before. The subsystem and the header size lie at the same offsets in both
  // forms.
  const size_t directoriesAt = image->pe32Plus ? 112 : 96;
  uint32_t headerSize = 0, directoryCount = 0;
  if (optionalSize < directoriesAt || !bytes.U16(optional + 68, &image->subsystem) ||
      !bytes.U32(optional + 60, &headerSize) || !bytes.U32(optional + directoriesAt - 4, &directoryCount)) {
    return Damaged(problem, "its optional header is too short");
  }
  // Takes the least of the count claimed, the array's room and what the optional header can hold:
  // 224 bytes of PE32 header hold (224 - 96) / 8 = 16.
  const size_t directories =
      std::min<size_t>({directoryCount, kMaxDataDirectories, (optionalSize - directoriesAt) / 8});
  Directory directory[kMaxDataDirectories];
  for (size_t i = 0; i < directories; ++i) {
    bytes.U32(optional + directoriesAt + 8 * i, &directory[i].address);
    bytes.U32(optional + directoriesAt + 8 * i + 4, &directory[i].size);
  }

  // The section table follows the optional header's declared size, whatever the directory count
  // says.
  const size_t table = optional + optionalSize;
  if (sections > kMaxSections || !bytes.Has(table, static_cast<size_t>(sections) * kSectionHeaderSize)) {
    return Damaged(problem, "its section table lies outside the file");
  }
  std::vector<Section> layoutSections;
  for (size_t i = 0; i < sections; ++i) {
    const size_t at = table + i * kSectionHeaderSize;
    uint32_t virtualSize = 0, rawSize = 0;
    Section section;
    bytes.U32(at + 8, &virtualSize);
    bytes.U32(at + 12, &section.virtualAddress);
    bytes.U32(at + 16, &rawSize);
    bytes.U32(at + 20, &section.rawOffset);
    // Only bytes stored in the file can be read: virtual size 0x1000 with raw size 0x200 gives
    // 0x200. A virtual size of 0 falls back to the raw size.
    section.span = virtualSize != 0 ? std::min(virtualSize, rawSize) : rawSize;
    layoutSections.push_back(section);
  }
  const Layout layout(bytes, headerSize, std::move(layoutSections));

  if (directories > kExportDirectory && directory[kExportDirectory].address != 0 &&
      !ReadExports(layout, directory[kExportDirectory], image, problem)) {
    return false;
  }
  if (directories > kResourceDirectory && directory[kResourceDirectory].address != 0 &&
      !ReadVersion(layout, directory[kResourceDirectory], image, problem)) {
    return false;
  }
  if (directories > kCertificateDirectory && directory[kCertificateDirectory].size != 0 &&
      !ReadCertificate(bytes, directory[kCertificateDirectory], image, problem)) {
    return false;
  }
  return true;
}

std::string MachineName(uint16_t machine) {
  switch (machine) {
    case kMachineI386: return "i386";
    case kMachineAmd64: return "x64 (64-bit)";
    case kMachineArm64: return "ARM64";
  }
  char text[32];
  std::snprintf(text, sizeof(text), "machine 0x%x", machine);
  return text;
}

std::string VersionText(const uint16_t version[4]) {
  return std::to_string(version[0]) + "." + std::to_string(version[1]) + "." +
         std::to_string(version[2]) + "." + std::to_string(version[3]);
}
