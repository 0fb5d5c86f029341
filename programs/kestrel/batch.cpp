// The batch pipeline.
#include "batch.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "blanks.h"
#include "messages.h"
#include "system.h"

namespace {

// Queries per chunk: enough for KestrelMatchMany to share its reads of the
// list among them, few enough that a short batch still spreads over every
// thread.
constexpr int ChunkQueries = 16;
// Chunks in flight per matching thread: one being matched, one waiting for
// the writer, one being read.
constexpr int ChunksPerThread = 3;
constexpr size_t FlushBytes = 1 << 18;

struct Chunk {
    int count = 0;
    int64_t firstLine = 0;
    int64_t endOffset = 0; // input bytes read up to the end of this chunk
    bool matched = false;
    int16_t callStatus = KestrelStatusOk;
    size_t length[ChunkQueries];
    bool cutAtNul[ChunkQueries];                  // the line went on after a NUL byte
    char text[ChunkQueries][QueryLineMax + 1];    // as read
    char trimmed[ChunkQueries][QueryLineMax + 1]; // as matched, with --trim
    const char* queries[ChunkQueries];
    KestrelResult results[ChunkQueries];
    int16_t statuses[ChunkQueries];
    KestrelExplanation explanations[ChunkQueries][KestrelMaxResults]; // with --explain
};

struct Pipeline {
    KestrelList* list;
    QueryReader* input;
    const BatchSettings* settings;
    std::unique_ptr<Chunk[]> chunks;
    int64_t slots;

    std::mutex lock;
    std::condition_variable slotFreed, chunkFilled, chunkMatched;
    int64_t filled = 0;  // chunks handed over by the reader
    int64_t claimed = 0; // chunks taken by matching threads
    int64_t written = 0; // chunks written
    bool inputEnded = false;
    std::atomic<bool> stop{false};
    // The matching threads.  The first starts with the run, the others as
    // chunks are read, so a short batch does not pay for idle threads; only
    // the reader adds to them, and they are joined after it.
    int threads = 1;
    std::vector<std::thread> matchers;

    Chunk& At(int64_t sequence) { return chunks[static_cast<size_t>(sequence % slots)]; }
};

// Reads the next chunk; a chunk goes out as soon as no further line is
// there without waiting, so that answers to a slow stream are not held
// back.
void FillChunk(Pipeline& p, Chunk& chunk, int64_t firstLine) {
    chunk.count = 0;
    chunk.firstLine = firstLine;
    chunk.matched = false;
    while (chunk.count < ChunkQueries) {
        if (chunk.count > 0 && !QueryReady(*p.input))
            break;
        const int k = chunk.count;
        if (!ReadQuery(*p.input, chunk.text[k], chunk.length[k]))
            break;
        // The library takes the query up to its first NUL byte; the table
        // shows what was matched, not the line's later bytes under it.
        const size_t untilNul = std::strlen(chunk.text[k]);
        chunk.cutAtNul[k] = untilNul < chunk.length[k];
        chunk.length[k] = untilNul;
        if (p.settings->trim) {
            std::memcpy(chunk.trimmed[k], chunk.text[k], chunk.length[k] + 1);
            TrimQuery(chunk.trimmed[k]);
            chunk.queries[k] = chunk.trimmed[k];
        } else {
            chunk.queries[k] = chunk.text[k];
        }
        ++chunk.count;
    }
    chunk.endOffset = p.input->lines.consumed;
}

void MatchAll(Pipeline& p);

// Explains every candidate of the chunk's answered queries, on the matching
// thread: an explanation may cost a sort of the whole list.
int16_t ExplainCandidates(KestrelList* list, Chunk& chunk) {
    for (int k = 0; k < chunk.count; ++k) {
        if (chunk.statuses[k] != KestrelStatusOk)
            continue;
        const KestrelResult& result = chunk.results[k];
        for (int i = 0; i < result.count; ++i) {
            const int16_t status = KestrelExplain(list, chunk.queries[k], result.position[i],
                                                  &chunk.explanations[k][i]);
            if (status != KestrelStatusOk)
                return status;
        }
    }
    return KestrelStatusOk;
}

void ReadAll(Pipeline& p) {
    int64_t line = 1;
    for (int64_t sequence = 0;; ++sequence) {
        {
            std::unique_lock<std::mutex> guard(p.lock);
            p.slotFreed.wait(guard, [&] { return sequence - p.written < p.slots || p.stop; });
            if (p.stop)
                return;
        }
        Chunk& chunk = p.At(sequence);
        FillChunk(p, chunk, line);
        line += chunk.count;
        std::lock_guard<std::mutex> guard(p.lock);
        if (chunk.count == 0) {
            p.inputEnded = true;
            p.chunkFilled.notify_all();
            p.chunkMatched.notify_all();
            return;
        }
        ++p.filled;
        p.chunkFilled.notify_one();
        if (static_cast<int>(p.matchers.size()) < p.threads) {
            try {
                p.matchers.emplace_back(MatchAll, std::ref(p));
            } catch (const std::system_error&) {
                p.threads = static_cast<int>(p.matchers.size()); // go on with those there are
            }
        }
    }
}

void MatchAll(Pipeline& p) {
    for (;;) {
        int64_t sequence;
        {
            std::unique_lock<std::mutex> guard(p.lock);
            p.chunkFilled.wait(guard,
                               [&] { return p.claimed < p.filled || p.inputEnded || p.stop; });
            if (p.stop || p.claimed == p.filled)
                return;
            sequence = p.claimed++;
        }
        Chunk& chunk = p.At(sequence);
        chunk.callStatus =
            KestrelMatchMany(p.list, chunk.queries, chunk.count, chunk.results, chunk.statuses);
        if (p.settings->explain && chunk.callStatus == KestrelStatusOk)
            chunk.callStatus = ExplainCandidates(p.list, chunk);
        std::lock_guard<std::mutex> guard(p.lock);
        chunk.matched = true;
        p.chunkMatched.notify_all();
    }
}

bool WriteOut(int fd, const std::string& bytes, int& error) {
    return WriteAll(fd, bytes.data(), bytes.size(), error);
}

// Warns of each query of the chunk cut at a NUL byte, by its line.
void WarnOfCuts(const Chunk& chunk, const BatchSettings& settings, ProgressLine& progress) {
    for (int k = 0; k < chunk.count; ++k) {
        if (!chunk.cutAtNul[k])
            continue;
        BreakProgress(progress);
        Say(settings.queriesName + ": line " + std::to_string(chunk.firstLine + k) +
            ": query cut at a NUL byte");
    }
}

void AppendChunk(std::string& out, const Chunk& chunk, const BatchSettings& settings) {
    static const KestrelResult none{};
    for (int k = 0; k < chunk.count; ++k) {
        const KestrelResult& result =
            chunk.statuses[k] == KestrelStatusOk ? chunk.results[k] : none;
        if (result.certainty < settings.minCertainty)
            continue;
        AppendAnswer(out, settings.format, chunk.firstLine + k,
                     std::string_view(chunk.text[k], chunk.length[k]), result,
                     settings.explain ? chunk.explanations[k] : nullptr);
    }
}

} // namespace

void TrimQuery(char* text) {
    text[SqueezeBlanks(text, std::strlen(text))] = '\0';
}

BatchReport RunBatch(KestrelList* list, QueryReader& input, int outputFd,
                     const BatchSettings& settings, ProgressLine& progress) {
    Pipeline p;
    p.list = list;
    p.input = &input;
    p.settings = &settings;
    p.slots = static_cast<int64_t>(settings.threads) * ChunksPerThread;
    // Not zeroed: a chunk's pages are touched only once it is used.
    p.chunks.reset(new Chunk[static_cast<size_t>(p.slots)]);
    p.threads = settings.threads;
    // The reader gives up waiting for input once the run has failed.
    input.stop = &p.stop;

    BatchReport report;
    std::string out;
    out.reserve(FlushBytes + (1 << 16));
    AppendHeader(out, settings.format);

    std::thread reader;
    try {
        p.matchers.emplace_back(MatchAll, std::ref(p));
        reader = std::thread(ReadAll, std::ref(p));
    } catch (const std::system_error&) {
        {
            std::lock_guard<std::mutex> guard(p.lock);
            p.stop = true;
            p.chunkFilled.notify_all();
        }
        for (std::thread& t : p.matchers)
            t.join();
        input.stop = nullptr;
        report.end = BatchEnd::NoThread;
        return report;
    }

    int64_t reached = 0; // input bytes behind the queries written
    for (int64_t sequence = 0;; ++sequence) {
        Chunk& chunk = p.At(sequence);
        {
            std::unique_lock<std::mutex> guard(p.lock);
            while (!(sequence < p.filled && chunk.matched) &&
                   !(p.inputEnded && sequence == p.filled)) {
                if (sequence >= p.filled && sequence > 0 && !out.empty()) {
                    // The input is slower than the matching: what is
                    // answered goes out now instead of waiting for more.
                    // The header waits for the first answers, so that a
                    // device that refuses every write fails at the same
                    // place whatever the input's pace (after the first
                    // chunk's warnings).
                    guard.unlock();
                    if (!WriteOut(outputFd, out, report.error))
                        report.end = BatchEnd::WriteFailed;
                    out.clear();
                    guard.lock();
                    if (report.end != BatchEnd::Done)
                        break;
                    continue;
                }
                // Waits a little at a time, so that the progress line moves on
                // while a slow stream is read.
                p.chunkMatched.wait_for(guard, std::chrono::milliseconds(250));
                guard.unlock();
                UpdateProgress(progress, report.queries, reached);
                guard.lock();
            }
            if (report.end != BatchEnd::Done || sequence == p.filled)
                break;
        }
        if (chunk.callStatus != KestrelStatusOk) {
            report.end = BatchEnd::MatchFailed;
            break;
        }
        WarnOfCuts(chunk, settings, progress);
        AppendChunk(out, chunk, settings);
        report.queries += chunk.count;
        reached = chunk.endOffset;
        {
            std::lock_guard<std::mutex> guard(p.lock);
            ++p.written;
            p.slotFreed.notify_one();
        }
        if (out.size() >= FlushBytes) {
            if (!WriteOut(outputFd, out, report.error)) {
                report.end = BatchEnd::WriteFailed;
                break;
            }
            out.clear();
        }
        UpdateProgress(progress, report.queries, reached);
    }
    if (report.end == BatchEnd::Done && input.error != 0) {
        report.end = BatchEnd::ReadFailed;
        report.error = input.error;
    }
    if (report.end == BatchEnd::Done && !WriteOut(outputFd, out, report.error))
        report.end = BatchEnd::WriteFailed;

    {
        std::lock_guard<std::mutex> guard(p.lock);
        p.stop = true;
        p.slotFreed.notify_all();
        p.chunkFilled.notify_all();
    }
    reader.join();
    for (std::thread& t : p.matchers)
        t.join();
    input.stop = nullptr;
    return report;
}
