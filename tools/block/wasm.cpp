// Ref: the WebAssembly binary format, version 2.0 (the core of 1.0 with
// bulk memory, reference types, multiple values and sign extension): the
// magic "\0asm" and the version 1 as a little-endian word; then sections,
// each an id byte, a size (unsigned LEB128) and that many bytes, the known
// ones at most once and in the order type 1, import 2, function 3, table 4,
// memory 5, global 6, export 7, start 8, element 9, data count 12, code 10,
// data 11, custom sections (0) anywhere. The data section is a count and
// the segments: a flags word (0 active in memory 0, 1 passive, 2 active
// with a memory index), for active ones an offset expression, then a size
// and the bytes.
//
// The module is read whole, section by section, each to exactly its end,
// every count and index against what the module declares, every function
// body decoded instruction by instruction (tools/block/wasm_code.cpp). What is
// left to the browser is the types of the values the code works on.
#include "tools/block/wasm.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "pc/cp437.hpp"
#include "tools/block/wasm_reader.hpp"
#include "tools/compiler/format.hpp"

namespace tools {
namespace wasm {

namespace {

constexpr std::uint8_t functionType = 0x60;
constexpr std::uint8_t exprEnd = 0x0B;
constexpr std::uint64_t mostMemoryPages = 65536;  // 4 GiB of 64 KiB pages
constexpr std::uint64_t mostTableSize = 0xFFFFFFFF;

// The ids count up from 0 in this order and index sectionRank, so the enumerators cannot be
// rearranged: data count is 12, although its place in a module is before code.
enum Section : std::uint8_t {
    customId = 0, typeId, importId, functionId, tableId, memoryId, globalId, exportId, startId, elementId, codeId,
    dataId, dataCountId,
};
// The place of each known section in a module, by its id.
constexpr int sectionRank[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 10};

// The texts down to msgConstant are set between msgPrefix and a byte position, so they are phrases
// that finish the sentence the prefix begins.
constexpr const char* msgCut = "it is cut short";
constexpr const char* msgLeb = "a number longer than its width";
constexpr const char* msgName = "a name that is not UTF-8";
constexpr const char* msgValueType = "a value of no type";
constexpr const char* msgReferenceType = "a reference of no type";
constexpr const char* msgLimits = "limits that are not a range";
constexpr const char* msgSectionId = "a section of no kind";
constexpr const char* msgSectionOrder = "a section out of its order, or given twice";
constexpr const char* msgSectionSize = "a section that runs past the end of the module";
constexpr const char* msgSectionRest = "a section with bytes after its contents";
constexpr const char* msgCount = "a count larger than the bytes that follow";
constexpr const char* msgFunctionType = "a type that is no function's";
constexpr const char* msgIndex = "an index past what the module declares";
constexpr const char* msgImport = "an import of no kind";
constexpr const char* msgMutability = "a global that is neither constant nor variable";
constexpr const char* msgMemories = "more than one memory";
constexpr const char* msgExport = "an export of no kind, or two of one name";
constexpr const char* msgElement = "an element segment of no form";
constexpr const char* msgData = "a data segment of no form";
constexpr const char* msgDataCount = "a data count that is not the number of data segments";
constexpr const char* msgNoCode = "functions without code";
constexpr const char* msgConstant = "a constant expression with an instruction it may not hold";
constexpr const char* msgPrefix = "the WebAssembly module does not validate: ";
constexpr const char* msgNoBlock = "no manuscript block: the WebAssembly module has no data segment that is one";
constexpr const char* msgTwoBlocks = "more than one data segment of the WebAssembly module is a manuscript block";

}  // namespace

void Reader::fail(const char* what) {
    // The first fault is the one reported. Later ones are mostly its consequences, so they change
    // neither the text nor the position.
    if (fault) return;
    fault = what;
    faultAt = at;
    // Moving to the end leaves nothing to read, which stops the loops that run on the bytes left;
    // the position of the fault has to be saved before this.
    at = end;
}

std::uint8_t Reader::byte() {
    // After a fault each read gives 0, so callers can finish a few more steps before they test
    // ok(). A 0 has no continuation bit, so it also ends a LEB128 number at once.
    if (!ok()) return 0;
    if (at >= end) {
        fail(msgCut);
        return 0;
    }
    return static_cast<std::uint8_t>(bytes[at++]);
}

namespace {

// LEB128 of `bits` bits: at most as many bytes as those bits need, and in
// the last of them, the bits past the width zero (or, signed, copies of the
// sign). The value comes back sign-extended when signed.
std::uint64_t leb(Reader& r, int bits, bool isSigned) {
    // The width divided by 7, rounded up: 32 and 33 bits need 5 bytes, 64 bits need 10.
    const int most = (bits + 6) / 7;
    std::uint64_t value = 0;
    for (int k = 0; k < most; ++k) {
        std::uint8_t b = r.byte();
        int shift = 7 * k;
        value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if (k == most - 1) {
            // For 32 bits the fifth byte starts at bit 28 and holds 4 bits of the value. Unsigned,
            // the 3 bits above those must be zero. Signed, the sign bit is tested along with them,
            // so the 4 upper bits must be all clear or all set.
            int used = bits - shift;  // bits of the value this byte holds
            unsigned rest = static_cast<unsigned>(b & 0x7F) >> (isSigned ? used - 1 : used);
            unsigned allSet = 0x7Fu >> (isSigned ? used - 1 : used);
            if ((b & 0x80) != 0 || (rest != 0 && !(isSigned && rest == allSet))) r.fail(msgLeb);
        }
        if ((b & 0x80) == 0) {
            shift += 7;
            // Bit 0x40 of the last byte is the sign: the single byte 7F gives 0x7F, and setting
            // the bits from 7 up makes it -1. A tenth byte brings the shift to 70, where shifting
            // a 64-bit word would be undefined and no bits are left to fill.
            if (isSigned && shift < 64 && (b & 0x40) != 0) value |= ~std::uint64_t{0} << shift;
            return value;
        }
    }
    // Reached only when the last allowed byte still asks for another, which has already been
    // marked as a fault.
    return value;
}

// A vector's count: each element takes a byte at least.
std::uint32_t count(Reader& r) {
    std::uint32_t n = r.u32();
    // This bounds the work before any loop starts: a count of four thousand million in a short
    // section is refused here. The caller then gets 0 and its loop does not run.
    if (n > r.left()) r.fail(msgCount);
    return r.ok() ? n : 0;
}

void index(Reader& r, std::uint32_t below) {
    // The limit is the number declared so far, so the valid indices are 0 to one less, and with
    // nothing declared every index is refused.
    if (r.u32() >= below) r.fail(msgIndex);
}

}  // namespace

std::uint32_t Reader::u32() { return static_cast<std::uint32_t>(leb(*this, 32, false)); }
std::int64_t Reader::s33() { return static_cast<std::int64_t>(leb(*this, 33, true)); }
// The two widths below are read for their form and to move past them; the values themselves are
// not needed.
void Reader::s32() { leb(*this, 32, true); }
void Reader::s64() { leb(*this, 64, true); }

void Reader::skip(std::size_t n) {
    // Compared with what is left, not added to the position first, so a huge size cannot wrap
    // round.
    if (n > left()) fail(msgCut);
    else at += n;
}

void Reader::name() {
    std::uint32_t n = u32();
    if (n > left()) return fail(msgCut);
    std::string_view text = bytes.substr(at, n);
    for (std::size_t k = 0; k < text.size();) {
        char32_t c = 0;
        // The decoder sees only the name's own bytes, so a character cannot borrow from what
        // follows the name. A length of 0 has to end the loop, as it would not advance.
        std::size_t length = pc::decodeUtf8(text, k, c);
        if (length == 0) return fail(msgName);
        k += length;
    }
    at += n;
}

void Reader::valueType() {
    std::uint8_t t = byte();
    // In order: i32, i64, f32, f64, the 128-bit vector, then the function and external references.
    bool known = t == 0x7F || t == 0x7E || t == 0x7D || t == 0x7C || t == 0x7B || t == 0x70 || t == 0x6F;
    if (!known) fail(msgValueType);
}

void Reader::referenceType() {
    std::uint8_t t = byte();
    if (t != 0x70 && t != 0x6F) fail(msgReferenceType);
}

void Reader::limits(std::uint64_t most) {
    std::uint8_t flags = byte();
    if (flags > 1) return fail(msgLimits);
    std::uint64_t min = u32();
    // Without a stated maximum the minimum stands in for it, so the one test below covers both
    // forms: a memory of at least 2 pages is checked as the range 2 to 2.
    std::uint64_t max = flags == 1 ? u32() : min;
    if (min > max || max > most) fail(msgLimits);
}

void constantExpression(Reader& r, const Declared& d) {
    for (;;) {
        // Instructions are taken one at a time up to the end mark, each with its operand. The
        // values they leave and their types are not followed here. After a fault the 0 that byte()
        // gives falls to the default case, so the loop cannot run on.
        switch (r.byte()) {
            case 0x41: r.s32(); break;                   // i32.const
            case 0x42: r.s64(); break;                   // i64.const
            case 0x43: r.skip(4); break;                 // f32.const
            case 0x44: r.skip(8); break;                 // f64.const
            case 0x23: index(r, d.globals); break;       // global.get
            case 0xD0: r.referenceType(); break;         // ref.null
            case 0xD2: index(r, d.functions); break;     // ref.func
            case exprEnd: return;
            default: return r.fail(msgConstant);
        }
        if (!r.ok()) return;
    }
}

namespace {

void typeSection(Reader& r, Declared& d) {
    for (std::uint32_t n = count(r); n > 0 && r.ok(); --n) {
        if (r.byte() != functionType) return r.fail(msgFunctionType);
        std::uint32_t params = count(r);
        for (std::uint32_t k = 0; k < params && r.ok(); ++k) r.valueType();
        for (std::uint32_t k = count(r); k > 0 && r.ok(); --k) r.valueType();
        // Added once per type, so the position in this list is the type's index.
        d.params.push_back(params);
    }
    d.types = static_cast<std::uint32_t>(d.params.size());
}

void importSection(Reader& r, Declared& d) {
    for (std::uint32_t n = count(r); n > 0 && r.ok(); --n) {
        r.name();
        r.name();
        switch (r.byte()) {
            case 0:
                index(r, d.types);
                // Imports come before definitions in each index space, and the section order sees
                // to it that they are counted first. With 2 imported functions and 3 defined ones
                // the valid indices are 0 to 4, and 2 is the first defined. An import has no body,
                // so it is not added to definedTypes.
                ++d.functions;
                break;
            case 1:
                r.referenceType();
                r.limits(mostTableSize);
                ++d.tables;
                break;
            case 2:
                r.limits(mostMemoryPages);
                ++d.memories;
                break;
            case 3:
                r.valueType();
                if (r.byte() > 1) r.fail(msgMutability);
                ++d.globals;
                break;
            default: return r.fail(msgImport);
        }
    }
}

void functionSection(Reader& r, Declared& d) {
    for (std::uint32_t n = count(r); n > 0 && r.ok(); --n) {
        std::uint32_t type = r.u32();
        if (type >= d.types) return r.fail(msgIndex);
        // Kept in the order of definition, for the functions that need a body; the check for
        // missing code relies on this list being empty when there are none.
        d.definedTypes.push_back(type);
        ++d.functions;
    }
}

void tableSection(Reader& r, Declared& d) {
    for (std::uint32_t n = count(r); n > 0 && r.ok(); --n) {
        r.referenceType();
        r.limits(mostTableSize);
        ++d.tables;
    }
}

void memorySection(Reader& r, Declared& d) {
    for (std::uint32_t n = count(r); n > 0 && r.ok(); --n) {
        r.limits(mostMemoryPages);
        ++d.memories;
    }
}

void globalSection(Reader& r, Declared& d) {
    for (std::uint32_t n = count(r); n > 0 && r.ok(); --n) {
        r.valueType();
        if (r.byte() > 1) r.fail(msgMutability);
        // Read before the global is counted, so an initial value can refer to imported and earlier
        // globals but not to itself.
        constantExpression(r, d);
        ++d.globals;
    }
}

void exportSection(Reader& r, const Declared& d) {
    std::vector<std::string_view> names;
    for (std::uint32_t n = count(r); n > 0 && r.ok(); --n) {
        std::size_t from = r.at;
        r.name();
        names.push_back(r.bytes.substr(from, r.at - from));
        std::uint8_t kind = r.byte();
        const std::uint32_t declared[] = {d.functions, d.tables, d.memories, d.globals};
        // The kind has to be tested before it picks an entry of the array, which holds the counts
        // in the order of the kinds: for kind 2 and one declared memory, only index 0 passes.
        if (kind > 3) return r.fail(msgExport);
        index(r, declared[kind]);
    }
    // Sorting puts equal entries side by side, so comparing neighbours is enough.
    std::sort(names.begin(), names.end());
    if (std::adjacent_find(names.begin(), names.end()) != names.end()) r.fail(msgExport);
}

// The eight forms of an element segment, by its flags: bit 0 passive or
// declared, bit 1 a table index (active) or declared (passive), bit 2
// expressions instead of function indices.
void elementSection(Reader& r, Declared& d) {
    d.elements = count(r);
    for (std::uint32_t n = d.elements; n > 0 && r.ok(); --n) {
        std::uint32_t flags = r.u32();
        if (flags > 7) return r.fail(msgElement);
        // Flags 0 is active in table 0 with function indices; 2 names its table; 5 is passive and
        // holds expressions; 7 is declared, also with expressions.
        bool active = (flags & 1) == 0, tableIndex = (flags & 3) == 2, expressions = (flags & 4) != 0;
        if (tableIndex) index(r, d.tables);
        else if (active && d.tables == 0) r.fail(msgIndex);
        if (active) constantExpression(r, d);
        // Forms 0 and 4 leave the element type out. The others give it here, as a reference type
        // before expressions or as a kind byte before function indices.
        if (flags & 3) {
            if (expressions) r.referenceType();
            else if (r.byte() != 0) r.fail(msgElement);  // the kind: functions
        }
        for (std::uint32_t k = count(r); k > 0 && r.ok(); --k) {
            if (expressions) constantExpression(r, d);
            else index(r, d.functions);
        }
    }
}

void dataSection(Reader& r, const Declared& d, WasmData& data) {
    std::uint32_t n = count(r);
    // The data count section stands before this one in a module, so its number is already known if
    // it was given.
    if (d.hasDataCount && n != d.dataCount) return r.fail(msgDataCount);
    for (; n > 0 && r.ok(); --n) {
        std::uint32_t flags = r.u32();
        if (flags > 2) return r.fail(msgData);
        if (flags == 2) index(r, d.memories);
        else if (flags == 0 && d.memories == 0) r.fail(msgIndex);
        // A passive segment has no place in memory until code copies it, so no offset expression
        // is stored for it.
        if (flags != 1) constantExpression(r, d);
        std::uint32_t size = r.u32();
        if (size > r.left()) return r.fail(msgCut);
        // The position counts from the start of the module, since the section's reader works on
        // the whole module's bytes. The test keeps out an empty segment that a failed offset
        // expression would otherwise leave behind.
        if (r.ok()) data.segments.push_back(WasmSegment{r.at, size});
        r.skip(size);
    }
}

void section(Reader& r, std::uint8_t id, Declared& d, WasmData& data) {
    switch (id) {
        case customId:
            // The name is the only part of a custom section with a fixed form; the rest may be
            // anything.
            r.name();
            r.skip(r.left());
            break;
        case typeId: typeSection(r, d); break;
        case importId: importSection(r, d); break;
        case functionId: functionSection(r, d); break;
        case tableId: tableSection(r, d); break;
        case memoryId:
            memorySection(r, d);
            if (d.memories > 1) r.fail(msgMemories);
            break;
        case globalId: globalSection(r, d); break;
        case exportId: exportSection(r, d); break;
        case startId: index(r, d.functions); break;
        case elementId: elementSection(r, d); break;
        case dataCountId:
            d.dataCount = r.u32();
            d.hasDataCount = true;
            break;
        case codeId: codeSection(r, d); break;
        case dataId: dataSection(r, d, data); break;
        default: r.fail(msgSectionId);
    }
    // The contents must fill the stated size exactly: a section of 10 bytes whose contents end
    // after 8 is refused.
    if (r.ok() && r.at != r.end) r.fail(msgSectionRest);
}

}  // namespace

}  // namespace wasm

bool isWasm(std::string_view module) {
    // The length is given because the text starts with a NUL, which would otherwise end it at once
    // and leave an empty magic that matches everything.
    constexpr std::string_view magic("\0asm\1\0\0\0", 8);
    return module.substr(0, magic.size()) == magic;
}

WasmData wasmDataSegments(std::string_view module) {
    using namespace wasm;
    WasmData d;
    Reader r{module, 8, module.size()};
    // Marked before the first read, because in a module shorter than 8 bytes the starting position
    // would lie past the end.
    if (!isWasm(module)) r.fail(msgCut);
    Declared declared;
    int lastRank = 0;
    bool sawCode = false;
    while (r.ok() && r.at < r.end) {
        std::uint8_t id = r.byte();
        std::uint32_t size = r.u32();
        if (!r.ok()) break;
        if (size > r.left()) {
            r.fail(msgSectionSize);
            break;
        }
        // This has to come before sectionRank is indexed, which has places for ids 0 to 12 only.
        if (id > dataCountId) {
            r.fail(msgSectionId);
            break;
        }
        if (id != customId) {
            // Equal ranks are a repeat and lower ones are out of order: a data count (10) after
            // the code (11) is refused. Custom sections neither take this test nor move the rank.
            if (sectionRank[id] <= lastRank) {
                r.fail(msgSectionOrder);
                break;
            }
            lastRank = sectionRank[id];
        }
        sawCode = sawCode || id == codeId;
        // A reader that ends with the section, so that a bad size inside cannot reach into the
        // next one.
        Reader part{module, r.at, r.at + size};
        section(part, id, declared, d);
        if (!part.ok()) {
            // Copied rather than passed to fail(), which would report the start of the section in
            // place of the exact byte.
            r.fault = part.fault;
            r.faultAt = part.faultAt;
            break;
        }
        r.at += size;
    }
    // codeSection runs only when there is a code section, so functions declared without one have
    // to be caught here.
    if (r.ok() && !sawCode && !declared.definedTypes.empty()) r.fail(msgNoCode);
    // The same holds for a data count with no data section: a rank still below that of data shows
    // there was none. A count of 0 passes, as no segments were promised.
    if (r.ok() && declared.hasDataCount && d.segments.size() != declared.dataCount && lastRank < sectionRank[dataId])
        r.fail(msgDataCount);
    if (!r.ok()) {
        // A refused module gives no segments at all, not those read before the fault.
        d.segments.clear();
        d.error = std::string(msgPrefix) + r.fault + " (byte " + std::to_string(r.faultAt) + ")";
        return d;
    }
    d.ok = true;
    return d;
}

BlockSearch blockInWasm(std::string_view module) {
    WasmData d = wasmDataSegments(module);
    if (!d.ok) return BlockSearch{false, 0, d.error};
    std::size_t found = 0, offset = 0;
    for (const WasmSegment& s : d.segments) {
        // The exact size is asked for along with the signature, so a signature quoted within other
        // data is not taken for the block.
        if (s.size == viewer::manuscriptBlockSize &&
            module.substr(s.offset, format::blockSignature.size()) == format::blockSignature) {
            ++found;
            // Used only when exactly one segment matches. It is an offset in the file, so
            // bindManuscript can write over the block in place, and the sizes stored in the module
            // stay right.
            offset = s.offset;
        }
    }
    if (found == 1) return BlockSearch{true, offset, {}};
    return BlockSearch{false, 0, found == 0 ? wasm::msgNoBlock : wasm::msgTwoBlocks};
}

}  // namespace tools
