/*
 * Feeds scripted keys to the reader and records what it does with them. run attaches the machine
 * and enters the program, and the machine's calls to waitForInput and keyPoll bring in the next
 * batch through pushNextBatch. The program is left by exception: halt throws Halt, and
 * pushNextBatch throws End once no batch remains. The manuscript block and the attached machine
 * are shared by the whole process, so the destructor undoes both.
 */
#include "host/script/script.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

#include "viewer/console.hpp"
#include "viewer/manuscript.hpp"
#include "reader/reader.hpp"

namespace host {
namespace {

std::optional<viewer::ManuscriptBlock> builtIn;

// The 80 characters of row r (1-based) of video memory.
std::string rowText(const std::uint8_t* video, std::size_t size, int r) {
    std::string out;
    for (int c = 1; c <= pc::screenColumns; ++c) out.push_back(static_cast<char>(pc::cellIn(video, size, c, r, pc::CellPart::character)));
    return out;
}

}  // namespace

// Scan codes are 0, and a newline becomes character 10, not the 13 of keys::enter.
std::vector<Key> typed(std::string_view text) {
    std::vector<Key> out;
    for (char c : text) out.push_back(keys::ch(c));
    return out;
}

void loadManuscript(std::string_view text) {
    // Saved only once: on a later load the block already holds another test's text.
    if (!builtIn) builtIn = viewer::manuscript;
    // One byte is held back so that the length n + 1 takes in a blank after the text: "abc" gives
    // 4. Longer text is cut silently.
    std::size_t n = std::min<std::size_t>(text.size(), viewer::manuscriptCapacity - 1);
    viewer::manuscript.manuscriptLength = static_cast<std::uint16_t>(n + 1);
    // Blanks go in first, so no tail of a longer earlier text survives.
    std::memset(viewer::manuscript.manuscriptText, ' ', viewer::manuscriptCapacity);
    std::memcpy(viewer::manuscript.manuscriptText, text.data(), n);
}

void restoreBuiltInManuscript() {
    if (builtIn) viewer::manuscript = *builtIn;
}

std::uint8_t Snapshot::charAt(int column, int row) const {
    return pc::cellIn(video.data(), video.size(), column, row, pc::CellPart::character);
}

std::uint8_t Snapshot::attrAt(int column, int row) const {
    return pc::cellIn(video.data(), video.size(), column, row, pc::CellPart::attribute);
}

std::string Snapshot::row(int r) const { return rowText(video.data(), video.size(), r); }

ScriptHost::ScriptHost(ScriptConfig config)
    : config_(std::move(config)), memoryDisk_(std::move(config_.files), std::move(config_.folders)) {
    pc::MachineConfig mc;
    mc.adapter = config_.adapter;
    mc.rows = config_.rows;
    mc.commandTail = config_.commandLine;
    mc.startAttr = config_.startAttr;
    // Made in the body, when every member exists, because the machine is given a reference to this
    // host.
    machine_ = std::make_unique<pc::Machine>(*this, mc);
    if (config_.useBuiltInManuscript) restoreBuiltInManuscript();
    else loadManuscript(config_.manuscript);
}

ScriptHost::~ScriptHost() {
    // Another host may have attached its own machine since; that one must stay.
    if (pc::attached() && &pc::machine() == machine_.get()) pc::attach(nullptr);
    restoreBuiltInManuscript();
}

void ScriptHost::boot() {
    // Attached on every call, as another host may have taken over in between; the run time starts
    // only once.
    pc::attach(machine_.get());
    if (booted_) return;
    booted_ = true;
    viewer::initRunTime();
}

void ScriptHost::queue(std::vector<Key> keys, std::uint32_t afterPolls) {
    batches_.push_back(Batch{std::move(keys), afterPolls});
}

void ScriptHost::run(std::vector<Batch> batches) {
    // Batches from queue() that are still unused go in before these.
    for (Batch& b : batches) batches_.push_back(std::move(b));
    pc::attach(machine_.get());
    booted_ = true;
    try {
        reader::programEntry();
    } catch (const Halt& h) {
        exitCode_ = h.code;
        halted_ = true;
    } catch (const End&) {
        ended_ = true;
    }
    // Taken however the run ended, even with keepSnapshots off.
    snapshots_.push_back(snapshot());
}

void ScriptHost::run(std::vector<std::vector<Key>> batches) {
    std::vector<Batch> b;
    b.reserve(batches.size());
    for (auto& keys : batches) b.push_back(Batch{std::move(keys), 0});
    run(std::move(b));
}

Snapshot ScriptHost::snapshot() {
    Snapshot s;
    s.video.assign(machine_->videoMemory(), machine_->videoMemory() + machine_->videoMemorySize());
    // A copy, so later changes to the viewer leave the snapshot alone.
    s.state = std::make_shared<viewer::ViewerState>(reader::viewerState);
    s.clockMs = clock_;
    s.cursorColumn = machine_->cursorColumn() + 1;
    s.cursorRow = machine_->cursorRow() + 1;
    s.cursorVisible = machine_->cursorVisible();
    s.blink = machine_->blinkEnabled();
    s.printerBytes = printer_.size();
    return s;
}

std::string ScriptHost::row(int r) const { return rowText(machine_->videoMemory(), machine_->videoMemorySize(), r); }

void ScriptHost::pushNextBatch() {
    // Runs before the check for remaining batches, so the callback can still queue one and keep
    // the run going.
    if (config_.onWait) config_.onWait(*this);
    if (nextBatch_ >= batches_.size()) throw End{};
    if (config_.keepSnapshots) snapshots_.push_back(snapshot());
    if (batches_[nextBatch_].printerStatus >= 0)
        config_.printerStatus = static_cast<std::uint8_t>(batches_[nextBatch_].printerStatus);
    const Batch& batch = batches_[nextBatch_];
    for (const Key& k : batch.keys) {
        // A break is requested at once, even ahead of paced keys that precede it in the batch.
        if (k.character == keys::ctrlBreak.character && k.scan == keys::ctrlBreak.scan) machine_->requestBreak();
        else if (batch.paced) typedAhead_.push_back(k);
        else machine_->pushKey(k.character, k.scan);
    }
    ++nextBatch_;
    refill();
}

void ScriptHost::refill() {
    // A key is removed only after the buffer accepts it, so a full buffer delays paced keys
    // without losing or reordering them.
    while (!typedAhead_.empty() && machine_->pushKey(typedAhead_.front().character, typedAhead_.front().scan))
        typedAhead_.pop_front();
}

void ScriptHost::waitForInput(pc::Machine& machine, int /*timeoutMs*/) {
    // A Ctrl+Break that came in with a batch during a key poll is for the
    // run time to notice; it must not use up the next batch first.
    refill();
    if (machine.keyWaiting() || machine.breakRequested()) return;
    pushNextBatch();
}

void ScriptHost::sleepMs(pc::Machine& machine, std::uint32_t ms) {
    if (config_.keepSnapshots) delayRows_.push_back(row(machine.rows()));
    // Time moves only here; a loop that watches nowMs without sleeping sees it stand still.
    clock_ += ms;
}

void ScriptHost::keyPoll(pc::Machine& machine, std::uint32_t emptyPolls) {
    refill();
    if (machine.keyWaiting()) return;
    // With afterPolls 3, the batch stays out at 2 empty polls and enters at 3. With 0, polling
    // alone brings it in only at idlePollLimit, where a script with no batches left ends instead.
    bool early = nextBatch_ < batches_.size() && batches_[nextBatch_].afterPolls != 0 &&
                 emptyPolls >= batches_[nextBatch_].afterPolls;
    if (early || emptyPolls >= idlePollLimit) pushNextBatch();
}

bool ScriptHost::printerOpen() {
    // Attempts are counted, including those refused because the printer is not ready.
    ++printerJobs_;
    return pc::printerIsReady(config_.printerStatus);
}

bool ScriptHost::printerWrite(const std::uint8_t* bytes, std::size_t count) {
    // The status is checked on each write because a batch can change it in the middle of a job. A
    // refused write stores nothing.
    if (config_.printerWritesFail || !pc::printerIsReady(config_.printerStatus)) return false;
    printer_.insert(printer_.end(), bytes, bytes + count);
    return true;
}

void ScriptHost::halt(pc::Machine& /*machine*/, int exitCode) { throw Halt{exitCode}; }

}  // namespace host
