// Transfers into a reserved output file: the bytes go only into the very file that was reserved,
// however long the job waited in the queue and whatever was put at its name meanwhile.

#include "transfer_test_support.hpp"

#include "downloader/http_downloader_multi.hpp"
#include "downloader/http_downloader_queue.hpp"
#include "downloader/http_downloader_simple.hpp"
#include "downloader/output_file.hpp"
#include "support/fake_http_server.hpp"
#include "support/test_names.hpp"
#include "text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>

using namespace testsupport;
using namespace transfertest;
using larkspire::downloader::http_downloader_instance;
using larkspire::downloader::http_downloader_queue;
using larkspire::downloader::release_output_file;
using larkspire::downloader::reserve_output_file;

namespace {

// The reservation calls and the http_downloader constructors used here take wide paths, while the
// fixtures and temp_dir deal in UTF-8 strings, so each path is converted at the call.
std::wstring wide(const std::string& path)
{
    return larkspire::utf8_to_wide(path);
}

void write_file(const std::string& path, const std::string& content)
{
    // The temporary stream is destroyed at the end of this statement, so the file is truncated,
    // written and closed before the next line, such as a rename, runs.
    std::ofstream(path, std::ios::binary) << content;
}

// Compares file contents without printing a whole video on a mismatch.
::testing::AssertionResult holds(const std::string& path, const std::string& expected)
{
    // The whole file is read, so a missing file compares as whatever read_file returns for it. On
    // a mismatch only the two sizes are printed, so equal sizes with different bytes still read as
    // "3000 other bytes, not the 3000 expected".
    const std::string actual = read_file(path);
    if (actual == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << path << " holds " << actual.size() << " other bytes, not the " << expected.size()
           << " expected";
}

bool is_symlink(const std::string& path)
{
    struct stat st;
    // lstat does not follow a link, so this answers for the name itself; a missing path gives
    // false.
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// What is put at the reserved name while the job waits.
enum class swap_kind
{
    none,
    symbolic_link, // to another file of the user
    hard_link,     // to another file of the user
    other_file,    // another regular file renamed over it
    fifo,          // a named pipe nobody reads
};

// One parameter of ReservedOutput: name labels the instance, ranged picks the constructor with the
// extra 40000 argument, swap picks what replaces the file while the job waits.
struct reserved_case
{
    std::string name;
    bool ranged;
    swap_kind swap;
};

// GoogleTest calls PrintTo to show a parameter in messages; without it the struct would be shown
// as raw bytes.
void PrintTo(const reserved_case& c, std::ostream* os)
{
    *os << c.name;
}

// Five swaps for each of the two modes, ten cases in all, named like "RangedSwappedForAHardLink".
std::vector<reserved_case> reserved_cases()
{
    std::vector<reserved_case> cases;
    for (bool ranged : {false, true}) {
        const std::string kind = ranged ? "Ranged" : "WholeFile";
        cases.push_back({kind + "LeftAlone", ranged, swap_kind::none});
        cases.push_back({kind + "SwappedForASymbolicLink", ranged, swap_kind::symbolic_link});
        cases.push_back({kind + "SwappedForAHardLink", ranged, swap_kind::hard_link});
        cases.push_back({kind + "SwappedForAnotherFile", ranged, swap_kind::other_file});
        cases.push_back({kind + "SwappedForANamedPipe", ranged, swap_kind::fifo});
    }
    return cases;
}

class ReservedOutput : public ::testing::TestWithParam<reserved_case>
{
protected:
    trace_capture traces; // keeps the queue's trace lines off the test's output
    fake_http_server server;
    temp_dir dir;
    // Members are built in declaration order, so dir must stay above the two paths that are made
    // inside it.
    std::string out = dir.file("clip.mp4");
    std::string victim = dir.file("letter.txt");
};

// Three held jobs fill the queue; the fourth, into a reserved file, waits while the name is
// swapped, then runs once a slot is free.
TEST_P(ReservedOutput, WritesOnlyIntoTheReservedFile)
{
    const reserved_case& c = GetParam();
    // The first argument is the body length, here 100000 bytes, large enough that a write into the
    // wrong file would be plain.
    const std::string body = random_body(100000, 31);
    const std::string precious = "the user's own letter";
    // Requests to /held stall, so each job sent there keeps its queue slot for as long as it
    // lives.
    server.on("/held", {stall()});
    server.on("/v", {serve_ranged(body)});
    write_file(victim, precious);
    // A reservation creates the file (checked next) and holds the name, so reserving it again
    // while held gives EEXIST.
    ASSERT_EQ(reserve_output_file(wide(out)), 0);
    ASSERT_TRUE(file_exists(out));
    EXPECT_EQ(reserve_output_file(wide(out)), EEXIST);

    http_downloader_queue& queue = http_downloader_queue::instance();
    // The queue is one instance shared by every test, so a job left from an earlier test would
    // change the slot counts asserted here.
    ASSERT_EQ(queue.active_downloaders(), 0u);
    recorder held_rec[3], rec;
    std::vector<std::unique_ptr<http_downloader>> held;
    for (int i = 0; i < 3; ++i)
        held.push_back(std::make_unique<http_downloader>(server.url("/held"), "",
                                                         dir.file("held" + std::to_string(i)),
                                                         held_rec[i].state(), nullptr));
    // Waiting until the server has seen all three requests ensures the held jobs took their slots
    // before the fourth job is made, so the fourth must queue.
    ASSERT_TRUE(server.wait_for_requests(3, patience));
    auto job = c.ranged ? std::make_unique<http_downloader>(server.url("/v"), "", wide(out),
                                                            rec.state(), rec.progress(), 40000)
                        : std::make_unique<http_downloader>(server.url("/v"), "", wide(out),
                                                            rec.state(), rec.progress());
    // Exactly one job waits: the three held jobs filled every slot.
    ASSERT_EQ(queue.waiting(), 1u);

    // symlink, link and mkfifo fail on an existing name, so those swaps unlink the reserved file
    // first; rename replaces it in one step, leaving no moment with no file at the name.
    switch (c.swap) {
    case swap_kind::none:
        break;
    case swap_kind::symbolic_link:
        ASSERT_EQ(::unlink(out.c_str()), 0);
        ASSERT_EQ(::symlink(victim.c_str(), out.c_str()), 0);
        break;
    case swap_kind::hard_link:
        ASSERT_EQ(::unlink(out.c_str()), 0);
        ASSERT_EQ(::link(victim.c_str(), out.c_str()), 0);
        break;
    case swap_kind::other_file:
        write_file(out + ".new", precious);
        ASSERT_EQ(::rename((out + ".new").c_str(), out.c_str()), 0);
        break;
    case swap_kind::fifo:
        ASSERT_EQ(::unlink(out.c_str()), 0);
        // Nobody opens the pipe for reading, so a plain open of it for writing would block until a
        // reader came.
        ASSERT_EQ(::mkfifo(out.c_str(), 0600), 0);
        break;
    }

    // Destroying one held job is what lets the waiting job out of the queue, after the swap is
    // already in place.
    held[0].reset(); // frees a slot: the waiting job starts
    // The job must report its end before the other held jobs and the job itself are destroyed, or
    // the states checked below would come from a dropped job.
    ASSERT_TRUE(rec.wait_end());
    held.clear();
    job.reset();
    rec.expect_contract(c.ranged);
    const std::vector<int> states = rec.states();
    // Left alone, the job ends with state 4 and the name holds the whole body. After any swap the
    // only state ever reported is 8, with no progress.
    if (c.swap == swap_kind::none) {
        EXPECT_EQ(states.back(), 4);
        EXPECT_TRUE(holds(out, body));
    } else {
        EXPECT_EQ(states, std::vector<int>({8}));
        EXPECT_EQ(rec.progress_calls(), 0u);
        EXPECT_TRUE(holds(victim, precious));
        // Opening a FIFO for reading blocks until a writer appears, so its contents are not read.
        // For the other swaps the name still shows the letter: through the link, through the
        // shared inode, or as the renamed copy.
        if (c.swap != swap_kind::fifo) {
            EXPECT_TRUE(holds(out, precious));
        }
        // Only the symbolic link swap leaves a link at the name; the job did not replace it with a
        // file.
        EXPECT_EQ(is_symlink(out), c.swap == swap_kind::symbolic_link);
    }
    // Every job is gone, so no slot stays taken for the next test.
    EXPECT_EQ(queue.active_downloaders(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Swaps, ReservedOutput, ::testing::ValuesIn(reserved_cases()), by_name());

// How a job into a reserved file can end; each gives the reservation back, so that the name can
// be reserved again once its file is gone. A file that no transfer opened goes with its job.
enum class job_end
{
    dropped_while_waiting,
    failed_before_the_reply,
    finished,
};

// One parameter of ReservedOutputRelease: the way the job ends and whether it is ranged.
struct release_case
{
    std::string name;
    bool ranged;
    job_end end;
};

void PrintTo(const release_case& c, std::ostream* os)
{
    *os << c.name;
}

// Three ends for each of the two modes, six cases in all.
std::vector<release_case> release_cases()
{
    std::vector<release_case> cases;
    for (bool ranged : {false, true}) {
        const std::string kind = ranged ? "Ranged" : "WholeFile";
        cases.push_back({kind + "DroppedWhileWaiting", ranged, job_end::dropped_while_waiting});
        cases.push_back({kind + "FailedBeforeTheReply", ranged, job_end::failed_before_the_reply});
        cases.push_back({kind + "Finished", ranged, job_end::finished});
    }
    return cases;
}

class ReservedOutputRelease : public ::testing::TestWithParam<release_case>
{
protected:
    trace_capture traces;
    fake_http_server server;
    temp_dir dir;
    std::string out = dir.file("clip.mp4");
};

TEST_P(ReservedOutputRelease, GivesTheNameBack)
{
    const release_case& c = GetParam();
    server.on("/held", {stall()});
    server.on("/v", {serve_ranged("video")});
    // /missing answers 404 with an empty body, so the job fails before any body bytes arrive.
    server.on("/missing", {reply(404, {{"Content-Length", "0"}})});
    ASSERT_EQ(reserve_output_file(wide(out)), 0);

    std::vector<std::unique_ptr<http_downloader>> held;
    recorder held_rec[3], rec;
    // Only the dropped case fills the three slots, so that its job is made while the queue is full
    // and has to wait; in the other cases the job starts at once.
    if (c.end == job_end::dropped_while_waiting) {
        for (int i = 0; i < 3; ++i)
            held.push_back(std::make_unique<http_downloader>(server.url("/held"), "",
                                                             dir.file("held" + std::to_string(i)),
                                                             held_rec[i].state(), nullptr));
        ASSERT_TRUE(server.wait_for_requests(3, patience));
    }
    const std::string url =
        server.url(c.end == job_end::failed_before_the_reply ? "/missing" : "/v");
    auto job = c.ranged ? std::make_unique<http_downloader>(url, "", wide(out), rec.state(),
                                                            rec.progress(), 40000)
                        : std::make_unique<http_downloader>(url, "", wide(out), rec.state(),
                                                            rec.progress());
    // A job destroyed while still queued reports no state at all.
    if (c.end == job_end::dropped_while_waiting) {
        ASSERT_EQ(http_downloader_queue::instance().waiting(), 1u);
        job.reset();
        held.clear();
        EXPECT_TRUE(rec.states().empty());
    } else {
        ASSERT_TRUE(rec.wait_end());
        // The finished case expects state 4 last and the failed case 8.
        EXPECT_EQ(rec.states().back(), c.end == job_end::finished ? 4 : 8);
        // A failed job leaves its file as it was for as long as the job stays.
        EXPECT_TRUE(holds(out, c.end == job_end::finished ? "video" : ""));
        job.reset();
    }
    // A finished job keeps its file, and reserving fails with EEXIST while a file is at the name,
    // so the file is removed here before the reservation is tried again.
    if (c.end == job_end::finished) {
        EXPECT_TRUE(holds(out, "video"));
        ASSERT_EQ(::unlink(out.c_str()), 0);
    } else {
        EXPECT_FALSE(file_exists(out));
    }
    // Reserving afresh succeeding shows the job gave its reservation back; releasing this unused
    // one then deletes the empty file it made.
    EXPECT_EQ(reserve_output_file(wide(out)), 0);
    release_output_file(wide(out));
    EXPECT_FALSE(file_exists(out));
}

INSTANTIATE_TEST_SUITE_P(Ends, ReservedOutputRelease, ::testing::ValuesIn(release_cases()),
                         by_name());

// A file deleted and made again at once often gets the number of the one deleted: that is still
// not the reserved file. Until a job has used its reservation the name stays promised to it.
void expect_a_file_made_again_is_not_the_reserved_one(const std::string& out)
{
    trace_capture traces;
    fake_http_server server;
    server.on("/v", {ok("video")});
    ASSERT_EQ(reserve_output_file(wide(out)), 0);
    ASSERT_EQ(::unlink(out.c_str()), 0);
    EXPECT_EQ(reserve_output_file(wide(out)), EEXIST);
    write_file(out, "made again");

    recorder rec;
    // The simple downloader takes the UTF-8 path directly, not the wide form.
    auto t = larkspire::downloader::create_http_downloader_simple(server.url("/v"), "", out,
                                                                  rec.state(), rec.progress());
    ASSERT_TRUE(rec.wait_end());
    t.reset();
    EXPECT_EQ(rec.states(), std::vector<int>({8}));
    EXPECT_TRUE(holds(out, "made again"));
    ASSERT_EQ(::unlink(out.c_str()), 0);
    EXPECT_EQ(reserve_output_file(wide(out)), 0);
    release_output_file(wide(out));
}

TEST(ReservedOutputName, AFileMadeAgainUnderTheNameIsNotTheReservedOne)
{
    temp_dir dir;
    expect_a_file_made_again_is_not_the_reserved_one(dir.file("clip.mp4"));
}

// A small ext4 file system made without room for birth times, mounted in the isolated runner's
// private mount namespace: there a file made again gets the deleted one's number, and nothing
// else tells the two apart.
class no_birth_time_folder
{
public:
    no_birth_time_folder()
    {
        if (!in_isolated_runner()) {
            why_not_ = "needs the private mount namespace of tests/support/isolated-run";
            return;
        }
        if (::geteuid() != 0) {
            why_not_ = "needs root to mount a file system";
            return;
        }
        const std::string image = dir_.file("fs.img");
        mount_point_ = dir_.file("mnt");
        // The image starts empty; truncate then makes it 8 << 20 = 8,388,608 bytes, enough for a
        // small ext4.
        write_file(image, "");
        if (::mkdir(mount_point_.c_str(), 0700) != 0 || ::truncate(image.c_str(), 8 << 20) != 0) {
            why_not_ = "cannot make the image file or its mount point";
            return;
        }
        // -I 128 gives 128-byte inodes, which leave no room for birth times; -F lets mkfs.ext4
        // work on a plain file, and -q keeps it quiet.
        if (!run("mkfs.ext4 -q -F -I 128 '" + image + "'")) {
            why_not_ = "mkfs.ext4 is missing or failed";
            return;
        }
        if (!run("mount -o loop '" + image + "' '" + mount_point_ + "'")) {
            why_not_ = "cannot loop-mount the image (no loop device?)";
            return;
        }
        // mounted_ is set before the birth time check, so the destructor unmounts even when that
        // check sets a skip reason.
        mounted_ = true;
        struct statx st;
        // A failed statx, or a mask that still reports STATX_BTIME, means this file system cannot
        // show the case wanted, so the test is skipped.
        if (::statx(AT_FDCWD, mount_point_.c_str(), 0, STATX_BTIME, &st) != 0 ||
            (st.stx_mask & STATX_BTIME))
            why_not_ = "the file system made records birth times after all";
    }
    // Members are destroyed after this body, so the temporary directory holding the image goes
    // only after the unmount.
    ~no_birth_time_folder()
    {
        if (mounted_)
            run("umount '" + mount_point_ + "'");
    }

    // Empty when the folder is there.
    const std::string& why_not() const { return why_not_; }
    const std::string& path() const { return mount_point_; }

private:
    // The command's output is discarded; only a zero status from std::system counts as success.
    static bool run(const std::string& command)
    {
        return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
    }

    temp_dir dir_;
    std::string mount_point_;
    std::string why_not_;
    bool mounted_ = false;
};

TEST(ReservedOutputName, AFileMadeAgainWithoutBirthTimesIsNotTheReservedOne)
{
    no_birth_time_folder folder;
    // An empty why_not() is the only sign the folder is ready.
    if (!folder.why_not().empty())
        GTEST_SKIP() << folder.why_not();
    expect_a_file_made_again_is_not_the_reserved_one(folder.path() + "/clip.mp4");
}

// Reservations hold their descriptors until given up: a playlist reserves every name at once.
TEST(ReservedOutputName, AThousandReservationsAtOnce)
{
    temp_dir dir;
    // Counts the entries in /proc/self/fd. The iterator holds one descriptor of its own while it
    // runs, in both counts alike, so the difference is unaffected.
    const auto open_descriptors = []() {
        std::size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
            (void)e;
            ++n;
        }
        return n;
    };
    const std::size_t before = open_descriptors();
    constexpr int count = 1000;
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(reserve_output_file(wide(dir.file("clip" + std::to_string(i)))), 0) << i;
    // At least one descriptor per reservation; at least, since other threads may open descriptors
    // of their own.
    EXPECT_GE(open_descriptors(), before + count);
    for (int i = 0; i < count; ++i)
        release_output_file(wide(dir.file("clip" + std::to_string(i))));
    // Releasing must close every one of the thousand descriptors, with none left behind.
    EXPECT_EQ(open_descriptors(), before);
    // Each released name had only its empty reserved file, so releasing removed it.
    for (int i = 0; i < count; ++i)
        ASSERT_FALSE(file_exists(dir.file("clip" + std::to_string(i)))) << i;
}

// Three jobs hold every slot with their files opened; five wait with theirs reserved. Dropping
// them all takes only the waiting jobs' own empty files.
TEST(ReservedOutputName, DroppedJobsTakeOnlyTheirOwnEmptyFiles)
{
    trace_capture traces;
    fake_http_server server;
    temp_dir dir;
    auto g = std::make_shared<gate>();
    // Headers, then nothing: the file is opened and stays empty.
    server.on("/held", {send(make_reply(200, {{"Content-Length", "10"}})), wait_for(g)});
    server.on("/v", {ok("video")});
    http_downloader_queue& queue = http_downloader_queue::instance();

    recorder held_rec[3], rec[5];
    std::vector<std::unique_ptr<http_downloader>> held, waiting;
    for (int i = 0; i < 3; ++i) {
        const std::string path = dir.file("held" + std::to_string(i));
        ASSERT_EQ(reserve_output_file(wide(path)), 0);
        held.push_back(std::make_unique<http_downloader>(server.url("/held"), "", wide(path),
                                                         held_rec[i].state(), nullptr));
        // Each held job must reach state 2 before the next is made, so the three take the three
        // slots in turn with their files opened.
        ASSERT_TRUE(held_rec[i].wait_state(2));
    }
    for (int i = 0; i < 5; ++i) {
        const std::string path = dir.file("waiting" + std::to_string(i));
        ASSERT_EQ(reserve_output_file(wide(path)), 0);
        // Odd indices use the ranged constructor, even ones the whole-file one, so both kinds are
        // dropped while waiting.
        waiting.push_back(i % 2
                              ? std::make_unique<http_downloader>(server.url("/v"), "", wide(path),
                                                                  rec[i].state(), nullptr, 40000)
                              : std::make_unique<http_downloader>(server.url("/v"), "", wide(path),
                                                                  rec[i].state(), nullptr));
    }
    ASSERT_EQ(queue.waiting(), 5u);
    // The user's own file renamed over one name, and a few bytes written into another's file.
    write_file(dir.file("letter"), "the user's own letter");
    // waiting1 becomes another file under the same name; waiting3 stays the reserved file but is
    // no longer empty, since appending opens that same file.
    ASSERT_EQ(::rename(dir.file("letter").c_str(), dir.file("waiting1").c_str()), 0);
    std::ofstream(dir.file("waiting3"), std::ios::app) << "notes";

    // The waiting jobs are dropped before the held ones; in the other order freed slots could
    // start them, and they would no longer be dropped while waiting.
    waiting.clear();
    held.clear();
    EXPECT_EQ(queue.waiting(), 0u);
    EXPECT_EQ(queue.active_downloaders(), 0u);
    // Only the even names still held their own empty reserved files, so only those are removed.
    for (int i : {0, 2, 4})
        EXPECT_FALSE(file_exists(dir.file("waiting" + std::to_string(i)))) << i;
    EXPECT_TRUE(holds(dir.file("waiting1"), "the user's own letter"));
    EXPECT_TRUE(holds(dir.file("waiting3"), "notes"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(file_exists(dir.file("held" + std::to_string(i)))) << i;
        // Held jobs that opened their files keep them, and each reports state 3 last.
        EXPECT_EQ(held_rec[i].states().back(), 3);
    }
    // No waiting job ever reported a state, so none of them started.
    for (const recorder& r : rec)
        EXPECT_TRUE(r.states().empty());
}

// What happens to the reserved file while the transfer writes into it.
enum class mishap
{
    file_deleted,
    file_replaced, // by another file renamed over it
    folder_removed,
};

struct mishap_case
{
    std::string name;
    bool ranged;
    mishap what;
};

void PrintTo(const mishap_case& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<mishap_case> mishap_cases()
{
    std::vector<mishap_case> cases;
    for (bool ranged : {false, true}) {
        const std::string kind = ranged ? "Ranged" : "WholeFile";
        cases.push_back({kind + "FileDeleted", ranged, mishap::file_deleted});
        cases.push_back({kind + "FileReplaced", ranged, mishap::file_replaced});
        cases.push_back({kind + "FolderRemoved", ranged, mishap::folder_removed});
    }
    return cases;
}

class ReservedOutputGone : public ::testing::TestWithParam<mishap_case>
{
protected:
    trace_capture traces;
    fake_http_server server;
    temp_dir dir;
    std::string folder = dir.file("videos");
    std::string out = folder + "/clip.mp4";
};

// The download is not where it is looked for: it has not finished.
TEST_P(ReservedOutputGone, DuringTheTransferItFails)
{
    const mishap_case& c = GetParam();
    const std::string body = random_body(3000, 33);
    const std::string precious = "the user's own letter";
    auto g = std::make_shared<gate>();
    // The ranged reply is a 206 whose Content-Range covers all 3000 bytes, so one range ends the
    // file just as the whole body would.
    const std::string reply =
        c.ranged
            ? make_reply(206, {{"Content-Range", "bytes 0-2999/3000"}, {"Content-Length", "3000"}},
                         body)
            : make_reply(200, {{"Content-Length", "3000"}}, body);
    // head is the length of the status line and headers: the reply minus its body.
    const std::size_t head = reply.size() - body.size();
    // Headers and the first 1000 body bytes go out, then the rest waits on the gate until the
    // mishap is done.
    server.on("/v",
              {send(reply.substr(0, head + 1000)), wait_for(g), send(reply.substr(head + 1000))});
    // The folder exists only so that the folder_removed case can take it away.
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(reserve_output_file(wide(out)), 0);

    recorder rec;
    auto t = c.ranged ? larkspire::downloader::create_http_downloader_multi(
                            server.url("/v"), "", out, rec.state(), rec.progress(), 0)
                      : larkspire::downloader::create_http_downloader_simple(
                            server.url("/v"), "", out, rec.state(), rec.progress());
    // Progress of 1000, the bytes sent before the gate, means the file was already being written
    // when the mishap hits.
    ASSERT_TRUE(rec.wait_progress(1000));
    switch (c.what) {
    case mishap::file_deleted:
        ASSERT_EQ(::unlink(out.c_str()), 0);
        break;
    case mishap::file_replaced:
        write_file(out + ".new", precious);
        ASSERT_EQ(::rename((out + ".new").c_str(), out.c_str()), 0);
        break;
    case mishap::folder_removed:
        // rmdir only removes an empty folder, so the file goes first.
        ASSERT_EQ(::unlink(out.c_str()), 0);
        ASSERT_EQ(::rmdir(folder.c_str()), 0);
        break;
    }
    g->release();
    ASSERT_TRUE(rec.wait_end());
    t.reset();
    rec.expect_contract(c.ranged);
    // Whatever happened to the file, the job must end with state 8.
    EXPECT_EQ(rec.states().back(), 8);
    // A file renamed over the name keeps the letter; in the other cases nothing is made again at
    // the name.
    if (c.what == mishap::file_replaced) {
        EXPECT_TRUE(holds(out, precious));
    } else {
        EXPECT_FALSE(file_exists(out));
    }
}

INSTANTIATE_TEST_SUITE_P(Mishaps, ReservedOutputGone, ::testing::ValuesIn(mishap_cases()),
                         by_name());

struct variant_case
{
    std::string name;
    bool ranged;
};

void PrintTo(const variant_case& c, std::ostream* os)
{
    *os << c.name;
}

class ReservedOutputPause : public ::testing::TestWithParam<variant_case>
{
protected:
    trace_capture traces;
    fake_http_server server;
    temp_dir dir;
    std::string out = dir.file("clip.mp4");
};

// A reserved file is opened once: pausing and resuming go on writing into it.
TEST_P(ReservedOutputPause, PauseAndResumeCompleteTheFile)
{
    const bool ranged = GetParam().ranged;
    const std::string body = random_body(3000, 32);
    auto g1 = std::make_shared<gate>(), g2 = std::make_shared<gate>();
    // One reply for everything: a whole body, or a range that ends the file.
    const std::string reply =
        ranged
            ? make_reply(206, {{"Content-Range", "bytes 0-2999/3000"}, {"Content-Length", "3000"}},
                         body)
            : make_reply(200, {{"Content-Length", "3000"}}, body);
    const std::size_t head = reply.size() - body.size();
    server.on("/v", {send(reply.substr(0, head + 1000)), wait_for(g1),
                     send(reply.substr(head + 1000, 1000)), wait_for(g2),
                     send(reply.substr(head + 2000))});
    ASSERT_EQ(reserve_output_file(wide(out)), 0);

    recorder rec;
    auto t = ranged ? larkspire::downloader::create_http_downloader_multi(
                          server.url("/v"), "", out, rec.state(), rec.progress(), 0)
                    : larkspire::downloader::create_http_downloader_simple(
                          server.url("/v"), "", out, rec.state(), rec.progress());
    // Pausing only after state 2 means the reserved file is already open when the pause comes.
    ASSERT_TRUE(rec.wait_state(2));
    t->pause();
    g1->release();
    // State 6 must be reported before the rest is let through and the job resumed.
    ASSERT_TRUE(rec.wait_state(6));
    g2->release();
    t->resume();
    ASSERT_TRUE(rec.wait_end());
    t.reset();
    const std::vector<int> states = rec.states();
    // The first three states must be 2, 6 and 7, in that order, with 4 last.
    EXPECT_EQ(std::vector<int>(states.begin(), states.begin() + 3), std::vector<int>({2, 6, 7}));
    EXPECT_EQ(states.back(), 4);
    rec.expect_contract(ranged);
    // Every byte of the body arrives in the one reserved file across the pause.
    EXPECT_TRUE(holds(out, body));
}

INSTANTIATE_TEST_SUITE_P(Variants, ReservedOutputPause,
                         ::testing::Values(variant_case{"WholeFile", false},
                                           variant_case{"Ranged", true}),
                         by_name());

} // namespace
