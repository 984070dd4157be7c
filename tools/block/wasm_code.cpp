// Ref: the WebAssembly binary format, version 2.0, its instructions: one
// opcode byte (or the prefix FCh and a number) and its immediates, blocks
// opened by block, loop and if and closed by end, a function body a count
// of locals and an expression that ends with the end of the body. Each
// instruction is read with its immediates, every index checked against what
// the module declares, and the blocks matched; the value types are left to
// the browser.
#include <cstdint>
#include <vector>

#include "tools/block/wasm_reader.hpp"

namespace tools::wasm {
namespace {

constexpr std::uint8_t opBlock = 0x02, opLoop = 0x03, opIf = 0x04, opElse = 0x05, opEnd = 0x0B;
constexpr std::uint8_t emptyBlock = 0x40;
// As many locals as a browser takes in one function.
constexpr std::uint64_t mostLocals = 50000;

constexpr const char* msgLocals = "a function with more locals than a browser takes";
constexpr const char* msgBodySize = "a function whose code runs past its size";
constexpr const char* msgBodyRest = "a function with bytes after its end";
constexpr const char* msgCodeCount = "a code section not of one body for each function";
constexpr const char* msgOpcode = "an instruction it does not know";
constexpr const char* msgElse = "an else outside an if";
constexpr const char* msgBlockType = "a block of no type";
constexpr const char* msgIndex = "an index past what the module declares";
constexpr const char* msgAlignment = "an access aligned past its width";
constexpr const char* msgReserved = "a reserved byte that is not zero";
constexpr const char* msgNoMemory = "a memory instruction in a module without memory";
constexpr const char* msgNoDataCount = "a data segment named in code without a data count";

// The block being read, and whether an if has had its else.
enum class Open : std::uint8_t { block, loop, ifThen, ifElse };

struct Body {
    Reader& r;
    const Declared& d;
    std::uint64_t locals = 0;  // parameters included
    std::vector<Open> open;    // innermost last; the function's own block is not kept
};

void index(Reader& r, std::uint64_t below) {
    if (r.u32() >= below) r.fail(msgIndex);
}

void zero(Reader& r) {
    if (r.byte() != 0) r.fail(msgReserved);
}

void needMemory(Body& b) {
    if (b.d.memories == 0) b.r.fail(msgNoMemory);
}

void blockType(Body& b) {
    std::size_t at = b.r.at;
    std::uint8_t first = b.r.byte();
    if (first == emptyBlock) return;
    bool valueType = first == 0x7F || first == 0x7E || first == 0x7D || first == 0x7C || first == 0x7B ||
                     first == 0x70 || first == 0x6F;
    if (valueType) return;
    b.r.at = at;
    std::int64_t type = b.r.s33();
    if (type < 0) b.r.fail(msgBlockType);
    else if (type >= b.d.types) b.r.fail(msgIndex);
}

// Loads 28h..35h and stores 36h..3Eh: the log2 of each one's width, the
// most its alignment may say.
constexpr std::uint8_t accessWidth[] = {2, 3, 2, 3, 0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 2, 3, 2, 3, 0, 1, 0, 1, 2};

void memoryAccess(Body& b, std::uint8_t op) {
    needMemory(b);
    if (b.r.u32() > accessWidth[op - 0x28]) b.r.fail(msgAlignment);
    b.r.u32();  // the offset
}

// The instructions after the prefix FCh.
void prefixed(Body& b) {
    Reader& r = b.r;
    std::uint32_t op = r.u32();
    switch (op) {
        case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: break;  // trunc_sat
        case 8:  // memory.init
            needMemory(b);
            if (!b.d.hasDataCount) r.fail(msgNoDataCount);
            index(r, b.d.dataCount);
            zero(r);
            break;
        case 9:  // data.drop
            if (!b.d.hasDataCount) r.fail(msgNoDataCount);
            index(r, b.d.dataCount);
            break;
        case 10:  // memory.copy
            needMemory(b);
            zero(r);
            zero(r);
            break;
        case 11:  // memory.fill
            needMemory(b);
            zero(r);
            break;
        case 12:  // table.init
            index(r, b.d.elements);
            index(r, b.d.tables);
            break;
        case 13: index(r, b.d.elements); break;  // elem.drop
        case 14:                                  // table.copy
            index(r, b.d.tables);
            index(r, b.d.tables);
            break;
        case 15: case 16: case 17: index(r, b.d.tables); break;  // table.grow, size, fill
        default: r.fail(msgOpcode);
    }
}

void branchTable(Body& b) {
    std::uint32_t n = b.r.u32();
    if (n > b.r.left()) return b.r.fail(msgIndex);
    for (std::uint32_t k = 0; k <= n && b.r.ok(); ++k) index(b.r, b.open.size() + 1);
}

// One instruction after its opcode byte; false at the end of the body.
bool instruction(Body& b, std::uint8_t op) {
    Reader& r = b.r;
    const Declared& d = b.d;
    if (op >= 0x28 && op <= 0x3E) {
        memoryAccess(b, op);
        return true;
    }
    if (op >= 0x45 && op <= 0xC4) return true;  // numbers: no immediates
    switch (op) {
        case 0x00: case 0x01: case 0x0F: case 0x1A: case 0x1B: case 0xD1: break;
        case opBlock: case opLoop: case opIf:
            blockType(b);
            b.open.push_back(op == opBlock ? Open::block : op == opLoop ? Open::loop : Open::ifThen);
            break;
        case opElse:
            if (b.open.empty() || b.open.back() != Open::ifThen) r.fail(msgElse);
            else b.open.back() = Open::ifElse;
            break;
        case opEnd:
            if (b.open.empty()) return false;
            b.open.pop_back();
            break;
        case 0x0C: case 0x0D: index(r, b.open.size() + 1); break;  // br, br_if
        case 0x0E: branchTable(b); break;
        case 0x10: index(r, d.functions); break;                    // call
        case 0x11:                                                   // call_indirect
            index(r, d.types);
            index(r, d.tables);
            break;
        case 0x1C:  // select with types
            for (std::uint32_t n = r.u32(); n > 0 && r.ok(); --n) r.valueType();
            break;
        case 0x20: case 0x21: case 0x22: index(r, b.locals); break;  // local.get, set, tee
        case 0x23: case 0x24: index(r, d.globals); break;            // global.get, set
        case 0x25: case 0x26: index(r, d.tables); break;             // table.get, set
        case 0x3F: case 0x40:                                         // memory.size, grow
            needMemory(b);
            zero(r);
            break;
        case 0x41: r.s32(); break;
        case 0x42: r.s64(); break;
        case 0x43: r.skip(4); break;
        case 0x44: r.skip(8); break;
        case 0xD0: r.referenceType(); break;                          // ref.null
        case 0xD2: index(r, d.functions); break;                      // ref.func
        case 0xFC: prefixed(b); break;
        default: r.fail(msgOpcode);
    }
    return true;
}

void locals(Body& b, std::uint32_t type) {
    b.locals = b.d.params[type];
    for (std::uint32_t groups = b.r.u32(); groups > 0 && b.r.ok(); --groups) {
        if (groups > b.r.left()) return b.r.fail(msgLocals);
        b.locals += b.r.u32();
        if (b.locals > mostLocals) return b.r.fail(msgLocals);
        b.r.valueType();
    }
}

void functionBody(Reader& r, const Declared& d, std::uint32_t type) {
    std::uint32_t size = r.u32();
    if (!r.ok()) return;
    if (size > r.left()) return r.fail(msgBodySize);
    Reader code{r.bytes, r.at, r.at + size};
    Body b{code, d, 0, {}};
    locals(b, type);
    bool more = true;
    while (more && code.ok()) {
        if (code.left() == 0) code.fail(msgBodySize);
        more = instruction(b, code.byte());
    }
    if (code.ok() && code.at != code.end) code.fail(msgBodyRest);
    if (!code.ok()) {
        r.fault = code.fault;
        r.faultAt = code.faultAt;
        r.at = r.end;
        return;
    }
    r.at += size;
}

}  // namespace

void codeSection(Reader& r, const Declared& d) {
    std::uint32_t n = r.u32();
    if (n != d.definedTypes.size()) return r.fail(msgCodeCount);
    for (std::uint32_t k = 0; k < n && r.ok(); ++k) functionBody(r, d, d.definedTypes[k]);
}

}  // namespace tools::wasm
