// The upload worker's exchange with the card: first against a scripted
// manager that records every frame, then end to end through the program's
// device manager, the hidraw transport and the simulated card.
#include "../device/DeviceTestSupport.h"
#include "HidDevice/CHidDeviceBuilder.h"
#include "HidDevice/DeviceManager/CDeviceManager.h"
#include "HidDevice/DeviceManager/ICommDeviceMgmt.h"
#include "HidDevice/Protocol/CParameterController.h"
#include "settings/DeviceIds.h"
#include "tools/cardsim/CardTestbed.h"
#include "tools/cardsim/SimulatedCard.h"
#include "ui/CSendDataTask.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pd7 {
namespace {

using Frame = std::array<std::uint8_t, 40>;
using cardsim::CardTestbed;
using cardsim::SimulatedCard;

// A xorshift generator that gives the same bytes for the same size and seed. Tests can therefore
// compare the card's copy with the sound they made. The start value must not be zero, because the
// generator would stay there.
std::vector<std::uint8_t> Sound(std::size_t size, unsigned seed = 1)
{
    // Never a long run of zeros, so that a lost or shifted chunk shows.
    std::vector<std::uint8_t> sound(size);
    std::uint32_t x = 2463534242u ^ seed;
    for (auto& b : sound) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // With the low bit set no byte is zero, so sound data cannot be confused with the zero
        // padding after a short last chunk.
        b = static_cast<std::uint8_t>(x | 1);
    }
    return sound;
}

// Numbers in the frames are stored low byte first: the bytes A0 86 read as 0x86A0, which is 34464.
unsigned U16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }

// The card saw one CMD_LOAD_BEGIN and then the data chunks in order; on a
// busy machine a reply can miss its 100 ms and the same chunk is sent again,
// so a chunk may repeat, but none is skipped or sent out of turn.
void ExpectChunksInOrder(const std::vector<cardsim::CardFrame>& requests, std::size_t chunks)
{
    // One begin request and each chunk at least once. A failed ASSERT leaves only this helper; the
    // calling test goes on.
    ASSERT_GE(requests.size(), chunks + 1);
    EXPECT_EQ(requests[0][0], 0x92);
    // The number of the next new chunk, and so also the count of different chunks seen so far.
    unsigned expected = 0;
    for (std::size_t i = 1; i < requests.size(); ++i) {
        ASSERT_EQ(requests[i][0], 0x94) << i;
        const unsigned index = U16(&requests[i][1]);
        // A repeat is accepted only for the chunk just before the expected one. The condition i >
        // 1 makes sure that there was such a chunk, since expected - 1 would wrap around at 0.
        if (i > 1 && index == expected - 1) continue; // sent again
        ASSERT_EQ(index, expected) << "request " << i;
        ASSERT_EQ(requests[i][3], 0);
        // The 32 data bytes fill positions 4 to 35; the three after them have to stay zero. The OR
        // is zero only if all three are.
        ASSERT_EQ(requests[i][36] | requests[i][37] | requests[i][38], 0);
        ++expected;
    }
    // Repeats are not counted, so 14 requests with one chunk sent three times can still make 11
    // chunks.
    EXPECT_EQ(expected, chunks);
}

// ---------------------------------------------------------------------------
// A manager that answers from a script and keeps what it was asked.

class ScriptedManager : public ICommDeviceMgmt {
public:
    // The request is kept as a copy, because the uploader may use its buffer again for the next
    // frame.
    struct Call {
        Frame request;
        unsigned tries;
        std::uint32_t milliseconds;
    };
    // Decides each exchange; the default accepts everything.
    std::function<bool(const Frame&)> answer = [](const Frame&) { return true; };
    std::vector<Call> calls;

    bool IsOpen() override { return true; }
    bool Open(ICommunicateDevice*, ICommProtocol*) override { return true; }
    void Close() override {}
    // Each call is one exchange, whatever number of tries it allows. The tries are recorded but
    // not acted out, so a chunk that fails appears once in the list here, while the simulated card
    // sees it three times.
    bool SendAndReceive(std::uint8_t* request, std::uint8_t* reply, unsigned tries, std::uint32_t milliseconds) override
    {
        Call call{};
        std::memcpy(call.request.data(), request, 40);
        call.tries = tries;
        call.milliseconds = milliseconds;
        // Stored before the script decides, so a refused frame is on record too.
        calls.push_back(call);
        std::memset(reply, 0, 40);
        const bool ok = answer(call.request);
        if (ok) {
            // The accepting reply carries the request's code plus one, 0x93 for 0x92 and 0x95 for
            // 0x94, with 0xFF in byte 3. A refused exchange leaves the reply all zero.
            reply[0] = static_cast<std::uint8_t>(request[0] + 1);
            reply[3] = 0xFF;
        }
        return ok;
    }
    bool SendNotReceive(std::uint8_t*) override
    {
        ADD_FAILURE() << "the upload never sends without waiting for a reply";
        return false;
    }
    void RecvThreadProc() override {}
};

// The observer's callbacks write into this object through its address, so it has to stay in place
// until the upload returns. There is no lock: when the upload runs on another thread, read the
// lists only after joining it.
struct Recorder {
    std::vector<std::uint32_t> started;
    std::vector<std::uint32_t> progress;
    UploadObserver Observer()
    {
        UploadObserver o;
        o.started = [this](std::uint32_t n) { started.push_back(n); };
        o.progressed = [this](std::uint32_t n) { progress.push_back(n); };
        return o;
    }
};

// Checks every data frame against the sound it was cut from.
void ExpectDataFrames(const ScriptedManager& m, const std::vector<std::uint8_t>& sound, std::uint32_t sent)
{
    // Rounded up, so that a short rest gets a chunk of its own: 70 bytes give 101 / 32 = 3.
    const std::uint32_t chunks = (sent + 31) / 32;
    // The count is exact here, since the scripted manager never causes a chunk to be sent again.
    ASSERT_EQ(m.calls.size(), chunks + 1);
    for (std::uint32_t i = 0; i < chunks; ++i) {
        const auto& call = m.calls[i + 1];
        const Frame& f = call.request;
        SCOPED_TRACE("chunk " + std::to_string(i));
        EXPECT_EQ(f[0], 0x94);
        EXPECT_EQ(U16(&f[1]), i & 0xFFFF);
        EXPECT_EQ(f[3], 0);
        const std::uint32_t offset = i * 32;
        // In the last chunk of 70 bytes the offset is 64 and 6 bytes are left. Positions 4 to 9
        // then hold sound, and 10 to 35 must be zero.
        const std::uint32_t take = std::min<std::uint32_t>(32, sent - offset);
        EXPECT_EQ(0, std::memcmp(&f[4], sound.data() + offset, take));
        for (std::uint32_t b = 4 + take; b < 36; ++b) EXPECT_EQ(f[b], 0) << "padding byte " << b;
        EXPECT_EQ(f[36], 0);
        EXPECT_EQ(f[37], 0);
        EXPECT_EQ(f[38], 0);
        EXPECT_EQ(call.tries, 3u);
        EXPECT_EQ(call.milliseconds, 100u);
    }
}

// The length field has only 16 bits, so for longer sounds the caller passes the length modulo
// 65536. The chunk count fits its field unreduced, at most 43750 in these tests.
void ExpectBegin(const ScriptedManager::Call& call, unsigned key, unsigned chunks, unsigned lengthField)
{
    const Frame& f = call.request;
    EXPECT_EQ(f[0], 0x92);
    EXPECT_EQ(f[4], key);
    EXPECT_EQ(U16(&f[5]), chunks);
    EXPECT_EQ(U16(&f[7]), lengthField);
    for (int b : {1, 2, 3})
        EXPECT_EQ(f[b], 0) << b;
    for (int b = 9; b < 39; ++b) EXPECT_EQ(f[b], 0) << b;
    EXPECT_EQ(call.tries, 3u);
    // The begin request is allowed 6000 ms for each try, against 100 ms for a data chunk.
    EXPECT_EQ(call.milliseconds, 6000u);
}

// 70 bytes are two full chunks and one of 6. The final progress value is 70, not 96: padding is
// not reported as sent.
TEST(UploadFrames, ASoundWithAShortLastChunk)
{
    ScriptedManager m;
    Recorder r;
    const auto sound = Sound(70);
    EXPECT_EQ(UploadSound(m, sound.data(), 70, 3, r.Observer()), kUploadSucceeded);
    ASSERT_FALSE(m.calls.empty());
    ExpectBegin(m.calls[0], 3, 3, 70);
    ExpectDataFrames(m, sound, 70);
    EXPECT_EQ(r.started, std::vector<std::uint32_t>{70});
    EXPECT_EQ(r.progress, (std::vector<std::uint32_t>{32, 64, 70}));
}

// Sounds are cut at 1400000 bytes, so 1400001 and 2000000 produce the same frames as 1400000. The
// length field is what remains modulo 65536: 100000 gives 34464, 65536 gives 0 and 1400000 gives
// 23744. The cases around 32 pin down the rounding of the chunk count.
TEST(UploadFrames, AnnouncedCountsAndLengthFields)
{
    struct Case {
        std::uint32_t length, sent, chunks, lengthField;
    };
    for (Case c : {Case{64, 64, 2, 64}, Case{31, 31, 1, 31}, Case{32, 32, 1, 32}, Case{100000, 100000, 3125, 34464},
                   Case{65536, 65536, 2048, 0}, Case{1400000, 1400000, 43750, 23744}, Case{1400001, 1400000, 43750, 23744},
                   Case{2000000, 1400000, 43750, 23744}}) {
        SCOPED_TRACE("length " + std::to_string(c.length));
        ScriptedManager m;
        Recorder r;
        const auto sound = Sound(c.length);
        EXPECT_EQ(UploadSound(m, sound.data(), c.length, 2, r.Observer()), kUploadSucceeded);
        ASSERT_FALSE(m.calls.empty());
        ExpectBegin(m.calls[0], 2, c.chunks, c.lengthField);
        ExpectDataFrames(m, sound, c.sent);
        EXPECT_EQ(r.started, std::vector<std::uint32_t>{c.sent});
        ASSERT_EQ(r.progress.size(), c.chunks);
        // Only the last count may differ from a multiple of 32, and it is checked on its own
        // below. Adding 1 on the left avoids a wrap if the list were empty.
        for (std::size_t i = 0; i + 1 < r.progress.size(); ++i) ASSERT_EQ(r.progress[i], (i + 1) * 32);
        EXPECT_EQ(r.progress.back(), c.sent);
    }
}

// The pointer is a real one, so that this case stays apart from missing bytes, which are refused.
// An empty sound succeeds: the begin frame announces 0 chunks, the observer hears of a start with
// 0 bytes, and no progress follows.
TEST(UploadFrames, AnEmptySoundIsOnlyAnnounced)
{
    ScriptedManager m;
    Recorder r;
    const std::uint8_t byte = 7;
    EXPECT_EQ(UploadSound(m, &byte, 0, 1, r.Observer()), kUploadSucceeded);
    ASSERT_EQ(m.calls.size(), 1u);
    ExpectBegin(m.calls[0], 1, 0, 0);
    EXPECT_EQ(r.started, std::vector<std::uint32_t>{0});
    EXPECT_TRUE(r.progress.empty());
}

// The start is reported only after the card has accepted the begin request, so a refusal here
// leaves both lists empty.
TEST(UploadFrames, AnUnansweredBeginSendsNoData)
{
    ScriptedManager m;
    m.answer = [](const Frame& f) { return f[0] != 0x92; };
    Recorder r;
    const auto sound = Sound(500);
    EXPECT_EQ(UploadSound(m, sound.data(), 500, 2, r.Observer()), kUploadFailed);
    EXPECT_EQ(m.calls.size(), 1u);
    EXPECT_TRUE(r.started.empty());
    EXPECT_TRUE(r.progress.empty());
}

TEST(UploadFrames, AFailedChunkEndsTheUploadThere)
{
    ScriptedManager m;
    // The frame code is tested as well as the number, so only data chunk 6 is refused. Chunks 0 to
    // 5 have been acknowledged by then, which is 192 bytes.
    m.answer = [](const Frame& f) { return !(f[0] == 0x94 && U16(&f[1]) == 6); };
    Recorder r;
    const auto sound = Sound(32 * 20);
    EXPECT_EQ(UploadSound(m, sound.data(), 32 * 20, 2, r.Observer()), kUploadFailed);
    ASSERT_EQ(m.calls.size(), 1u + 7u) << "begin, chunks 0-5 and the failed chunk 6, nothing after it";
    EXPECT_EQ(U16(&m.calls.back().request[1]), 6u);
    EXPECT_EQ(r.started, std::vector<std::uint32_t>{640});
    ASSERT_EQ(r.progress.size(), 6u);
    EXPECT_EQ(r.progress.back(), 6u * 32);
}

// The flag is raised from the callback after the fifth chunk, at 160 bytes. It is looked at before
// the next exchange, so chunk 5 is never sent. A stopped upload returns the same code as a failed
// one.
TEST(UploadFrames, AStopRequestStartsNoFurtherExchange)
{
    ScriptedManager m;
    std::atomic<bool> stop{false};
    UploadObserver o;
    o.progressed = [&](std::uint32_t n) {
        if (n == 5 * 32) stop = true;
    };
    const auto sound = Sound(32 * 20);
    EXPECT_EQ(UploadSound(m, sound.data(), 32 * 20, 2, o, &stop), kUploadFailed);
    EXPECT_EQ(m.calls.size(), 1u + 5u);

    // The flag is still set, so this second upload ends before even the begin request.
    ScriptedManager untouched;
    EXPECT_EQ(UploadSound(untouched, sound.data(), 32 * 20, 2, o, &stop), kUploadFailed);
    EXPECT_TRUE(untouched.calls.empty());
}

TEST(UploadFrames, MissingBytesAreRefusedWithoutTalkingToTheCard)
{
    ScriptedManager m;
    EXPECT_EQ(UploadSound(m, nullptr, 100, 2, {}), kUploadFailed);
    EXPECT_TRUE(m.calls.empty());
}

// ---------------------------------------------------------------------------
// Through the program's device link to the simulated card.

class CardUpload : public ::testing::Test {
protected:
    // The simulated card has to be running before the search, which must find just this one. Each
    // test starts with a fresh card and an open link.
    void SetUp() override
    {
        ASSERT_TRUE(m_builder.Init(m_protocol));
        m_node = m_bed.AddCard(kDefaultVendorId, kDefaultProductId);
        m_card = std::make_unique<SimulatedCard>(m_bed.MasterFd(m_node));
        ASSERT_EQ(m_builder.Enumerate(kDefaultVendorId, kDefaultProductId), 1);
        ASSERT_TRUE(m_builder.OpenFirst());
    }
    void TearDown() override
    {
        // The link closes first, while the card at the other end still exists.
        m_builder.Close();
        m_card.reset();
    }
    CDeviceManager& Manager() { return *m_builder.Manager(); }

    // Runs the upload on a thread of its own, as the program's worker does.
    int UploadOnWorker(const std::vector<std::uint8_t>& sound, std::uint16_t key, Recorder& r,
                       std::function<void(std::uint32_t)> onProgress = {})
    {
        // Atomic because the worker writes it and this thread reads it; -1 stands until the upload
        // has returned.
        std::atomic<int> result{-1};
        std::thread worker([&] {
            UploadObserver o = r.Observer();
            // The recorder's callback is copied out before it is replaced, so that the new one can
            // call it without calling itself.
            auto record = o.progressed;
            o.progressed = [&, record](std::uint32_t n) {
                record(n);
                // This runs on the worker thread, between one chunk's reply and the next chunk.
                // Whatever it changes on the card is in force before the next chunk goes out.
                if (onProgress) onProgress(n);
            };
            result = UploadSound(Manager(), sound.data(), static_cast<std::uint32_t>(sound.size()), key, o);
        });
        // Joining before the return lets the test read the recorder and the result without a lock.
        worker.join();
        return result;
    }

    CardTestbed m_bed;
    CParameterController m_protocol;
    CHidDeviceBuilder m_builder;
    std::string m_node;
    std::unique_ptr<SimulatedCard> m_card;
};

// The card is asked for what it stored as well as for the frames it saw. The length field is only
// 34464, the low 16 bits of 100000, yet the stored length must be the full 100000. The other two
// keys have to stay empty.
TEST_F(CardUpload, TheCardHoldsEveryByteOfTheSound)
{
    const auto sound = Sound(100000, 2);
    Recorder r;
    ASSERT_EQ(UploadOnWorker(sound, 2, r), kUploadSucceeded);
    const auto upload = m_card->UploadOf(2);
    EXPECT_EQ(upload.announcedChunks, 3125);
    EXPECT_EQ(upload.length, 100000u);
    ASSERT_EQ(upload.data.size(), sound.size());
    EXPECT_TRUE(upload.data == sound);

    const auto requests = m_card->Requests();
    ExpectChunksInOrder(requests, 3125);
    EXPECT_EQ(requests[0][4], 2);
    EXPECT_EQ(U16(&requests[0][5]), 3125u);
    EXPECT_EQ(U16(&requests[0][7]), 34464u);
    EXPECT_EQ(r.started, std::vector<std::uint32_t>{100000});
    ASSERT_EQ(r.progress.size(), 3125u);
    EXPECT_EQ(r.progress.back(), 100000u);
    EXPECT_TRUE(m_card->UploadOf(1).data.empty());
    EXPECT_TRUE(m_card->UploadOf(3).data.empty());
}

// 1404321 bytes are offered and 1400000 arrive. The comparison runs over the card's copy, since
// the sound is longer by the 4321 bytes that were cut off.
TEST_F(CardUpload, ALongerSoundArrivesCutToTheLargestSize)
{
    const auto sound = Sound(1400000 + 4321, 3);
    Recorder r;
    const auto start = test::Clock::now();
    ASSERT_EQ(UploadOnWorker(sound, 1, r), kUploadSucceeded);
    const long long ms = test::MsSince(start);
    const auto upload = m_card->UploadOf(1);
    EXPECT_EQ(upload.announcedChunks, 43750);
    EXPECT_EQ(upload.length, 1400000u);
    ASSERT_EQ(upload.data.size(), 1400000u);
    EXPECT_TRUE(std::equal(upload.data.begin(), upload.data.end(), sound.begin()));
    ExpectChunksInOrder(m_card->Requests(), 43750);
    EXPECT_EQ(r.started, std::vector<std::uint32_t>{1400000});
    ASSERT_EQ(r.progress.size(), 43750u);
    EXPECT_EQ(r.progress.back(), 1400000u);
    std::printf("full-size upload: 43750 chunks in %lld ms\n", ms);
}

TEST_F(CardUpload, ACardThatNeverAnswersTheBeginFailsAfterThreeTries)
{
    // The one test that waits out the real 6-second tries.
    m_card->SetSilent(true);
    const auto sound = Sound(3000);
    Recorder r;
    const auto start = test::Clock::now();
    EXPECT_EQ(UploadOnWorker(sound, 3, r), kUploadFailed);
    const long long ms = test::MsSince(start);
    // Three tries of 6 seconds make 18000 ms. The 100 ms below that allow for timer rounding, and
    // the 10 seconds above it for a busy machine.
    EXPECT_GE(ms, 3 * 6000 - 100);
    EXPECT_LT(ms, 3 * 6000 + 10000);
    // The card may note the last request slightly after the worker gives up, so the test waits for
    // the count before it takes the list. A silent card still records what it receives.
    ASSERT_TRUE(m_card->WaitForRequests(3, 2000));
    const auto requests = m_card->Requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& q : requests) EXPECT_EQ(q[0], 0x92);
    EXPECT_TRUE(r.started.empty());
    EXPECT_TRUE(r.progress.empty());
}

TEST_F(CardUpload, AChunkUnansweredThreeTimesEndsTheUploadAtThatChunk)
{
    const auto sound = Sound(32 * 40);
    Recorder r;
    // The card falls silent once chunk 9 has been accepted, before the
    // worker sends chunk 10.
    const auto start = test::Clock::now();
    // The count 320 means that chunks 0 to 9 are acknowledged. The callback runs on the worker, so
    // the card is silent before chunk 10 is sent and the stopping point is exact.
    EXPECT_EQ(UploadOnWorker(sound, 2, r, [&](std::uint32_t n) {
                  if (n == 10 * 32) m_card->SetSilent(true);
              }),
              kUploadFailed);
    EXPECT_LT(test::MsSince(start), 5000);
    // The begin request, ten accepted chunks and three tries of chunk 10 make 14.
    ASSERT_TRUE(m_card->WaitForRequests(1 + 10 + 3, 2000));
    const auto requests = m_card->Requests();
    // Eleven chunks, because the card saw chunk 10 even though it never answered it.
    ExpectChunksInOrder(requests, 11);
    // The card was silent from chunk 10 on: that chunk went out exactly
    // three times and nothing came after it.
    ASSERT_GE(requests.size(), 14u);
    std::size_t tenth = 0;
    for (const auto& q : requests)
        if (q[0] == 0x94 && U16(&q[1]) == 10u) ++tenth;
    // Earlier chunks may have been repeated on a slow machine, so the tries of this chunk are
    // counted by its number and not derived from the total.
    EXPECT_EQ(tenth, 3u);
    EXPECT_EQ(U16(&requests.back()[1]), 10u);
    ASSERT_EQ(r.progress.size(), 10u);
    EXPECT_EQ(r.progress.back(), 320u);
}

TEST_F(CardUpload, DroppedRepliesAreTriedAgain)
{
    m_card->SetDropEvery(5);
    // 967 bytes make 31 chunks, the last with 7 bytes of sound. With the begin request that is 32
    // requests, so any count above 32 shows that dropped replies led to new tries.
    const auto sound = Sound(32 * 30 + 7, 4);
    Recorder r;
    ASSERT_EQ(UploadOnWorker(sound, 3, r), kUploadSucceeded);
    const auto upload = m_card->UploadOf(3);
    EXPECT_EQ(upload.length, sound.size());
    ASSERT_GE(upload.data.size(), sound.size());
    EXPECT_TRUE(std::equal(sound.begin(), sound.end(), upload.data.begin()));
    // The card stores whole chunks, so its buffer may run past the sound; whatever follows must be
    // the zero padding.
    for (std::size_t i = sound.size(); i < upload.data.size(); ++i) EXPECT_EQ(upload.data[i], 0);
    EXPECT_GT(m_card->RequestCount(), 32u);
    EXPECT_EQ(r.progress.back(), sound.size());
}

TEST_F(CardUpload, UnpluggedMidUploadFailsCleanlyAndAReplugIsFound)
{
    m_card->SetUnplugAfterChunks(50);
    const auto sound = Sound(32 * 500, 5);
    Recorder r;
    std::atomic<int> result{-1};
    const auto start = test::Clock::now();
    // UploadOnWorker joins before it returns, so it cannot serve here: this thread has to act
    // while the upload is still running.
    std::thread worker([&] {
        result = UploadSound(Manager(), sound.data(), static_cast<std::uint32_t>(sound.size()), 2, r.Observer());
    });
    // The main thread learns of the removal and closes the link while the
    // worker still waits for the reply to the chunk the card swallowed.
    ASSERT_TRUE(test::WaitUntil([&] { return m_card->HungUp(); }, 10000));
    m_bed.Unplug(m_node);
    // The link is closed before the join, so the worker has to cope with losing it in the middle
    // of an exchange. The upload must then come back as failed, within the time limit below.
    m_builder.Close();
    worker.join();
    EXPECT_EQ(result.load(), kUploadFailed);
    EXPECT_LT(test::MsSince(start), 10000);
    EXPECT_FALSE(Manager().IsOpen());
    ASSERT_FALSE(r.progress.empty());
    // Only acknowledged chunks are reported: 49 of them, 1568 bytes.
    EXPECT_EQ(r.progress.back(), 49u * 32) << "the fiftieth chunk is swallowed";
    // The old card is released before a new one takes its place. The upload read at the end comes
    // from the new object, so nothing from the broken transfer can be in it.
    m_card.reset();

    // The card comes back under a new node and is found again.
    m_node = m_bed.AddCard(kDefaultVendorId, kDefaultProductId);
    m_card = std::make_unique<SimulatedCard>(m_bed.MasterFd(m_node));
    ASSERT_EQ(m_builder.Enumerate(kDefaultVendorId, kDefaultProductId), 1);
    // The search has to return the new node's path, not the one remembered from before the
    // removal.
    EXPECT_EQ(m_builder.FoundPaths().front(), m_node);
    ASSERT_TRUE(m_builder.OpenFirst());
    // 643 bytes end in a chunk with only 3 bytes of sound, so the second upload over the reopened
    // link also covers a short last chunk.
    const auto again = Sound(32 * 20 + 3, 6);
    Recorder r2;
    ASSERT_EQ(UploadOnWorker(again, 2, r2), kUploadSucceeded);
    const auto upload = m_card->UploadOf(2);
    EXPECT_EQ(upload.length, again.size());
    EXPECT_TRUE(std::equal(again.begin(), again.end(), upload.data.begin()));
}

} // namespace
} // namespace pd7
