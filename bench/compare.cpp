// compare - draws the same scenes with zeltra, cairo and AGG and prints how
// long each took (or, with --check, how far their pictures differ).
//
// Every measurement is N successive draw calls (path building and paint
// setup included) on a cleared 512x512 premultiplied ARGB32 canvas; the
// engines take turns (zeltra, cairo, AGG, zeltra, ...) so that machine
// noise hits all of them alike, and each reported time is the median of
// several such turns.  N is chosen per row so that one measurement takes a
// few milliseconds.
#include "compare.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace compare;

namespace {

// Turns scene recipes into a table of timings or picture differences for three engines. parse()
// fills Options; main() then walks recipes, sizes, styles and operators and hands each combination
// to time_row() or check_row(), which both draw through measure(). Indices 0, 1 and 2 mean zeltra,
// cairo and AGG in this table, in Options::use, in the engine array and in Row::us, so their order
// must agree. An engine that is switched off has a null pointer, and its results print as "-".
// Rows and per-group sums are kept until the end for the summaries and the CSV.
constexpr const char* kEngineNames[3] = {"zeltra", "cairo", "agg"};

// Empty scenes or sizes mean no filter. styles and ops work the other way: they start full, and
// their options clear them before adding the listed values.
struct Options {
    bool check = false;
    int repeats = 5;
    size_t calls = 0; // fixed draw calls per measurement; 0: calibrated from target_ms
    double target_ms = 5.0;
    std::string csv = "compare.csv";
    std::string png_dir;
    std::vector<std::string> scenes, groups;
    std::vector<int> sizes;
    std::vector<Style> styles = {Style::solid, Style::linear, Style::radial, Style::texture};
    std::vector<Op> ops = {Op::src_over, Op::src};
    bool use[3] = {true, true, true};
};

// Splits at commas and drops empty pieces: "8,,64," gives "8" and "64", and an empty string gives
// an empty list.
std::vector<std::string> split(const std::string& s)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= s.size()) {
        size_t comma = s.find(',', start);
        // The end of the string counts as a last comma; start then becomes size + 1, which ends
        // the loop.
        if (comma == std::string::npos) comma = s.size();
        if (comma > start) out.push_back(s.substr(start, comma - start));
        start = comma + 1;
    }
    return out;
}

[[noreturn]] void usage(int code)
{
    std::printf(
        "usage: compare [options]\n"
        "  --check            compare the pictures instead of timing them\n"
        "  --scene A,B        scenes whose name contains A or B, or whose group is A or B\n"
        "  --size 8,64        sizes (8 16 32 64 128 256; 512 for the full-canvas and zoomed scenes)\n"
        "  --style S,..       solid, linear, radial, texture\n"
        "  --op O,..          src_over, src\n"
        "  --engines E,..     zeltra, cairo, agg (default: all three)\n"
        "  --repeats R        measurements per engine and row, median reported (default 5)\n"
        "  --target-ms T      length of one measurement (default 5)\n"
        "  --calls N          N draw calls per measurement instead of --target-ms, so that\n"
        "                     instruction counts (valgrind, perf stat) repeat exactly\n"
        "  --csv FILE         where the CSV goes (default compare.csv; '-' for stdout)\n"
        "  --png DIR          with --check: write every picture as DIR/scene_size_style_op_engine.png\n");
    std::exit(code);
}

Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument and moves i past it, so the main loop does not read it as an
        // option. A missing value ends the program with code 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage(2);
            return argv[++i];
        };
        if (a == "--check") {
            o.check = true;
        } else if (a == "--scene") {
            o.scenes = split(value());
        } else if (a == "--size") {
            // Sizes are not checked here; main() keeps those that match kSizes or kCanvasSize.
            o.sizes.clear();
            for (const std::string& s : split(value())) o.sizes.push_back(std::atoi(s.c_str()));
        } else if (a == "--style") {
            o.styles.clear();
            for (const std::string& s : split(value())) {
                bool found = false;
                for (Style st : {Style::solid, Style::linear, Style::radial, Style::texture})
                    if (s == style_name(st)) o.styles.push_back(st), found = true;
                if (!found) usage(2);
            }
        } else if (a == "--op") {
            o.ops.clear();
            for (const std::string& s : split(value())) {
                if (s == "src_over")
                    o.ops.push_back(Op::src_over);
                else if (s == "src")
                    o.ops.push_back(Op::src);
                else
                    usage(2);
            }
        } else if (a == "--engines") {
            // All engines are switched off first, so that the list names exactly those to run.
            for (bool& u : o.use) u = false;
            for (const std::string& s : split(value())) {
                bool found = false;
                for (int e = 0; e < 3; ++e)
                    if (s == kEngineNames[e]) o.use[e] = found = true;
                if (!found) usage(2);
            }
        } else if (a == "--calls") {
            // At least 1, because 0 in this field means that the count is calibrated.
            o.calls = size_t(std::max(1L, std::atol(value().c_str())));
        } else if (a == "--repeats") {
            // At least one measurement, since median() needs a non-empty vector.
            o.repeats = std::max(1, std::atoi(value().c_str()));
        } else if (a == "--target-ms") {
            o.target_ms = std::max(0.1, std::atof(value().c_str()));
        } else if (a == "--csv") {
            o.csv = value();
        } else if (a == "--png") {
            o.png_dir = value();
        } else if (a == "--help" || a == "-h") {
            usage(0);
        } else {
            std::fprintf(stderr, "compare: unknown option %s\n", a.c_str());
            usage(2);
        }
    }
    return o;
}

// A filter matches a whole group name or any part of a scene name: "poly" selects the scene
// "poly10_nz" by its name, but would not match the group "polygon" by itself.
bool wanted(const Options& o, const SceneRecipe& recipe)
{
    if (o.scenes.empty()) return true;
    for (const std::string& s : o.scenes)
        if (s == recipe.group || std::strstr(recipe.name, s.c_str())) return true;
    return false;
}

// One row of the table: a scene at a size in a style under an operator.
struct Row {
    std::string group, scene;
    int size;
    Style style;
    Op op;
    // Draw calls per measurement, set by time_row(); it stays 0 for check rows and for the memset
    // row.
    size_t n = 0;
    double us[3] = {NAN, NAN, NAN}; // median time per draw call, microseconds
};

using Clock = std::chrono::steady_clock;

// The clock is steady, so a change of the system time during a run cannot distort an interval.
double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Runs one measurement of `count` draw calls on a cleared canvas.
double measure(Engine& e, const Scene& scene, Style style, Op op, size_t count)
{
    // Clearing and preparing come before t0 is taken, so neither is part of the time.
    e.clear();
    e.prepare(scene, style, op);
    Clock::time_point t0 = Clock::now();
    e.draw(scene, style, op, count);
    // finish() belongs inside the timed part: an engine with drawing still pending is charged for
    // it, and check_row() can read complete pixels afterwards.
    e.finish();
    return seconds_since(t0);
}

// Takes a copy because it sorts. Five values give v[2]; four give the mean of v[1] and v[2]. The
// vector must not be empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Fills row.n and row.us. All engines get the same number of calls within a row, so they draw the
// same sequence of shapes and their times per call can be compared.
void time_row(const Options& o, Engine* const* engines, const Scene& scene, Row& row)
{
    // A fixed count skips the calibration, whose number of runs depends on the speed of the
    // machine and would change the instruction counts.
    if (o.calls) {
        row.n = o.calls;
        std::vector<double> times[3];
        for (int r = 0; r < o.repeats; ++r)
            for (int e = 0; e < 3; ++e)
                if (engines[e]) times[e].push_back(measure(*engines[e], scene, row.style, row.op, o.calls));
        // Seconds per measurement become microseconds per call: 0.005 s for 1000 calls is 5 us.
        for (int e = 0; e < 3; ++e)
            if (engines[e]) row.us[e] = median(times[e]) / double(o.calls) * 1e6;
        return;
    }
    // Per-call cost of each engine, doubling the count until a run is long
    // enough to time (this also warms the caches and the allocators).
    double per_call[3] = {0, 0, 0}, log_sum = 0;
    int used = 0;
    for (int e = 0; e < 3; ++e) {
        if (!engines[e]) continue;
        // Ends once a run lasts 1 ms, or at 2^22 calls, which bounds the loop when a call costs
        // almost nothing.
        for (size_t n = 1;; n *= 2) {
            double t = measure(*engines[e], scene, row.style, row.op, n);
            if (t >= 1e-3 || n >= (size_t(1) << 22)) {
                per_call[e] = t / double(n);
                break;
            }
        }
        // Logarithms are summed so that the typical cost below is a geometric mean, which one slow
        // engine pulls up less than an arithmetic mean.
        log_sum += std::log(per_call[e]);
        ++used;
    }
    // N makes a typical engine take the target time; an engine far slower
    // than the others is held to three times that.
    double typical = std::exp(log_sum / used), slowest = *std::max_element(per_call, per_call + 3);
    // With costs of 1, 1 and 64 us the typical cost is 4 us. A target of 5 ms then asks for 1250
    // calls, but the limit for the slowest engine is 15 ms / 64 us = 234, so 234 is used and that
    // engine takes about 15 ms.
    double calls = std::min(o.target_ms * 1e-3 / typical, 3 * o.target_ms * 1e-3 / slowest);
    // At least one call, even where a single call takes longer than the target.
    size_t n = size_t(std::max(1.0, std::round(calls)));
    row.n = n;
    std::vector<double> times[3];
    for (int r = 0; r < o.repeats; ++r)
        for (int e = 0; e < 3; ++e)
            if (engines[e]) times[e].push_back(measure(*engines[e], scene, row.style, row.op, n));
    for (int e = 0; e < 3; ++e)
        if (engines[e]) row.us[e] = median(times[e]) / double(n) * 1e6;
}

// A plain memset of the canvas's bytes: the memory-bandwidth limit of a
// full-canvas fill.
double time_memset(const Options& o, uint32_t* pixels)
{
    // 512 * 512 * 4 = 1048576 bytes.
    const size_t bytes = size_t(kCanvasSize) * kCanvasSize * 4;
    auto run = [&](size_t count) {
        Clock::time_point t0 = Clock::now();
        for (size_t i = 0; i < count; ++i) {
            // The fill byte cycles from 0x80 to 0xBF, so successive passes do not write the same
            // value.
            std::memset(pixels, int(0x80 + (i & 63)), bytes);
            // An empty asm statement with a memory clobber: the compiler must assume that the
            // buffer is read here, so it cannot remove a memset that the next one overwrites.
            asm volatile("" : : "r"(pixels) : "memory");
        }
        return seconds_since(t0);
    };
    // The loop stores t before it decides whether to double, so on exit t belongs to the current
    // n.
    size_t n = 1;
    double t;
    while ((t = run(n)) < 1e-3) n *= 2;
    // If 32 passes took 1.28 ms, one takes 40 us, and a target of 5 ms gives n = 125.
    n = size_t(std::max(1.0, std::round(o.target_ms * 1e-3 / (t / double(n)))));
    std::vector<double> v;
    for (int r = 0; r < o.repeats; ++r) v.push_back(run(n));
    return median(v) / double(n) * 1e6;
}

std::string fmt_us(double us)
{
    if (std::isnan(us)) return "-";
    char b[32];
    // Fewer decimals as values grow, to fit the column: 9.500, 42.50, 1234.
    std::snprintf(b, sizeof b, us < 10 ? "%.3f" : us < 1000 ? "%.2f" : "%.0f", us);
    return b;
}

std::string fmt_ratio(double num, double den)
{
    // NaN marks an engine that was not timed, so a ratio with it has no value.
    if (std::isnan(num) || std::isnan(den) || den <= 0) return "-";
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", num / den);
    return b;
}

// Every column is a string, so the same format serves the heading and the rows; numbers are turned
// into text first. A new column must be added to both calls that use it.
const char* kRowHeader = "%-24s %4s %-8s %-8s %8s %11s %11s %11s %8s %8s\n";

void print_row(const Row& r)
{
    std::printf(kRowHeader, r.scene.c_str(), std::to_string(r.size).c_str(), style_name(r.style), op_name(r.op),
                std::to_string(r.n).c_str(), fmt_us(r.us[0]).c_str(), fmt_us(r.us[1]).c_str(),
                fmt_us(r.us[2]).c_str(), fmt_ratio(r.us[1], r.us[0]).c_str(), fmt_ratio(r.us[2], r.us[0]).c_str());
    // Shows each row as soon as it is measured, even when the output goes to a pipe.
    std::fflush(stdout);
}

// Geometric means of the ratios per group, in the order the groups came.
void print_summary(const std::vector<Row>& rows)
{
    // Holds sums of logarithms for three ratios: k = 0 is cairo/zeltra, 1 is agg/zeltra and 2 is
    // agg/cairo. The geometric mean treats gains and losses alike: ratios 2 and 0.5 average to
    // 1.00, where an arithmetic mean would give 1.25.
    struct Acc {
        double log[3] = {0, 0, 0};
        int count[3] = {0, 0, 0};
        int rows = 0;
        void add(int k, double num, double den)
        {
            // A pair without two positive times has no logarithm to add. It is left out of
            // count[k] too, so the mean covers only real pairs.
            if (std::isnan(num) || std::isnan(den) || num <= 0 || den <= 0) return;
            log[k] += std::log(num / den);
            ++count[k];
        }
        std::string mean(int k) const
        {
            if (!count[k]) return "-";
            char b[32];
            std::snprintf(b, sizeof b, "%.2f", std::exp(log[k] / count[k]));
            return b;
        }
    };
    std::vector<std::string> order;
    std::map<std::string, Acc> groups;
    Acc all;
    for (const Row& r : rows) {
        // The memset row carries one time in all three slots and would add ratios of 1 to its
        // group.
        if (r.scene == "memset") continue;
        // Must come before groups[r.group], which creates the entry. The map sorts by name, so
        // order is what keeps the sequence of first appearance.
        if (!groups.count(r.group)) order.push_back(r.group);
        // Each row goes into its group and into the total, so "all" weighs rows equally, not
        // groups.
        for (Acc* a : {&groups[r.group], &all}) {
            a->add(0, r.us[1], r.us[0]);
            a->add(1, r.us[2], r.us[0]);
            a->add(2, r.us[2], r.us[1]);
            ++a->rows;
        }
    }
    std::printf("\nGeometric means of the time ratios (above 1: zeltra is faster; agg/cairo above 1: cairo is "
                "faster)\n");
    std::printf("%-12s %5s %13s %11s %10s\n", "group", "rows", "cairo/zeltra", "agg/zeltra", "agg/cairo");
    for (const std::string& g : order) {
        const Acc& a = groups[g];
        std::printf("%-12s %5d %13s %11s %10s\n", g.c_str(), a.rows, a.mean(0).c_str(), a.mean(1).c_str(),
                    a.mean(2).c_str());
    }
    std::printf("%-12s %5d %13s %11s %10s\n", "all", all.rows, all.mean(0).c_str(), all.mean(1).c_str(),
                all.mean(2).c_str());
}

// Writes one line per row, the memset rows included. Times and ratios that do not exist become
// empty fields, not "nan" or "-", so the number of columns stays the same.
void write_csv(const Options& o, const std::vector<Row>& rows)
{
    std::string text = "group,scene,size,style,op,n,zeltra_us,cairo_us,agg_us,cairo_over_zeltra,agg_over_zeltra\n";
    for (const Row& r : rows) {
        char b[512];
        auto num = [](double v) { return std::isnan(v) ? std::string() : std::to_string(v); };
        auto ratio = [](double a, double b) {
            return std::isnan(a) || std::isnan(b) || b <= 0 ? std::string() : std::to_string(a / b);
        };
        std::snprintf(b, sizeof b, "%s,%s,%d,%s,%s,%zu,%s,%s,%s,%s,%s\n", r.group.c_str(), r.scene.c_str(), r.size,
                      style_name(r.style), op_name(r.op), r.n, num(r.us[0]).c_str(), num(r.us[1]).c_str(),
                      num(r.us[2]).c_str(), ratio(r.us[1], r.us[0]).c_str(), ratio(r.us[2], r.us[0]).c_str());
        text += b;
    }
    if (o.csv == "-") {
        std::printf("\n%s", text.c_str());
        return;
    }
    std::ofstream f(o.csv);
    f << text;
    // Closing before the stream is tested lets a failure in the final flush show up in f as well.
    f.close();
    std::error_code ignored;
    // The error_code overload reports a failure through its argument instead of throwing, so the
    // message below is still printed.
    std::string where = std::filesystem::absolute(o.csv, ignored).string();
    std::printf("\nCSV: %s%s\n", where.c_str(), f ? "" : " could not be written");
}

// ---------------------------------------------------------------------------
// Check mode

struct Diff {
    double mean = NAN; // mean absolute channel difference over touched pixels
    // -1 also marks a pair that was not compared; fmt_diff(), CheckSummary::add() and the flag
    // test in main() rely on it.
    int max = -1;      // largest channel difference
};

// Pixels that neither image touched (both zero) are left out of the mean,
// so that small shapes on a large canvas still show their differences.
Diff difference(const uint32_t* a, const uint32_t* b)
{
    uint64_t sum = 0, touched = 0;
    int max = 0;
    for (size_t i = 0, n = size_t(kCanvasSize) * kCanvasSize; i < n; ++i) {
        uint32_t p = a[i], q = b[i];
        if (!(p | q)) continue;
        ++touched;
        // Visits the four 8-bit channels of the packed word, alpha included.
        for (int s = 0; s < 32; s += 8) {
            int d = std::abs(int(p >> s & 255) - int(q >> s & 255));
            sum += uint64_t(d);
            max = std::max(max, d);
        }
    }
    Diff d;
    // Averages over four channels per touched pixel: one channel off by 20 among 10 touched pixels
    // gives 20 / 40 = 0.5. Two blank pictures give 0, not NaN, and so count as equal.
    d.mean = touched ? double(sum) / double(4 * touched) : 0.0;
    d.max = max;
    return d;
}

std::string fmt_diff(const Diff& d)
{
    if (d.max < 0) return "-";
    char b[32];
    std::snprintf(b, sizeof b, "%6.2f %3d", d.mean, d.max);
    return b;
}

// Draws the scene once with each engine and compares the canvases in pairs. A pair with an engine
// missing is not written to out, so the caller must pass fresh Diff objects, whose max is -1.
void check_row(const Options& o, Engine* const* engines, const Scene& scene, const Row& row, Diff* out)
{
    // A handful of the measured shapes, enough to cover every kind of edge.
    size_t count = std::min<size_t>(scene.shapes.size(), scene.group == "special" ? 4 : 16);
    // All engines draw before anything is compared; each has a canvas of its own, so the pictures
    // are still there for the pairs below.
    for (int e = 0; e < 3; ++e) {
        if (!engines[e]) continue;
        // The returned time is dropped; the call is made for its sequence of clear, prepare, draw
        // and finish.
        measure(*engines[e], scene, row.style, row.op, count);
        if (!o.png_dir.empty())
            write_png(engines[e]->pixels(), o.png_dir + "/" + scene.name + "_" + std::to_string(scene.size) + "_" +
                                                style_name(row.style) + "_" + op_name(row.op) + "_" +
                                                kEngineNames[e] + ".png");
    }
    // This order is also that of the table columns and of the flag test in main(): zeltra-cairo,
    // zeltra-agg, cairo-agg.
    const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (int k = 0; k < 3; ++k) {
        int a = pairs[k][0], b = pairs[k][1];
        if (engines[a] && engines[b]) out[k] = difference(engines[a]->pixels(), engines[b]->pixels());
    }
}

// Per group: the average of the rows' mean differences, the largest mean
// and the largest single difference, for each pair of engines.
struct CheckSummary {
    double sum[3] = {0, 0, 0}, worst_mean[3] = {0, 0, 0};
    int worst_max[3] = {-1, -1, -1}, count[3] = {0, 0, 0}, rows = 0, flagged = 0;
    void add(const Diff* d, bool bad)
    {
        ++rows;
        flagged += bad;
        for (int k = 0; k < 3; ++k) {
            // Pairs that were not compared are skipped, so count[k] can be smaller than rows and
            // is the divisor in column().
            if (d[k].max < 0) continue;
            sum[k] += d[k].mean;
            ++count[k];
            worst_mean[k] = std::max(worst_mean[k], d[k].mean);
            worst_max[k] = std::max(worst_max[k], d[k].max);
        }
    }
    std::string column(int k) const
    {
        if (!count[k]) return "-";
        char b[48];
        std::snprintf(b, sizeof b, "%6.2f %6.2f %3d", sum[k] / count[k], worst_mean[k], worst_max[k]);
        return b;
    }
};

// The map is not const because operator[] is used for the lookup; order holds the groups in the
// sequence in which they first came.
void print_check_summary(const std::vector<std::string>& order, std::map<std::string, CheckSummary>& groups)
{
    std::printf("\nPer group: average of the row means, largest row mean, largest difference\n");
    std::printf("%-12s %5s %3s  %-18s  %-18s  %s\n", "group", "rows", "!", "zeltra-cairo", "zeltra-agg",
                "cairo-agg");
    for (const std::string& g : order) {
        const CheckSummary& c = groups[g];
        std::printf("%-12s %5d %3d  %-18s  %-18s  %s\n", g.c_str(), c.rows, c.flagged, c.column(0).c_str(),
                    c.column(1).c_str(), c.column(2).c_str());
    }
}

// Reads the first "model name" line of Linux's /proc/cpuinfo. Where the file or the line is
// missing, the fallback text is returned.
std::string cpu_name()
{
    std::ifstream f("/proc/cpuinfo");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("model name", 0) == 0) {
            size_t colon = line.find(':');
            // Skips the colon and the space after it.
            return colon == std::string::npos ? line : line.substr(colon + 2);
        }
    return "unknown CPU";
}

uint32_t* canvas_memory()
{
    // aligned_alloc wants a size that is a multiple of the alignment: 1048576 is 64 * 16384. The
    // caller releases the block with free().
    void* p = std::aligned_alloc(64, size_t(kCanvasSize) * kCanvasSize * 4);
    if (!p) std::abort();
    return static_cast<uint32_t*>(p);
}

} // namespace

int main(int argc, char** argv)
{
    Options o = parse(argc, argv);
    if (!o.png_dir.empty()) {
        std::error_code ignored;
        // Failure to create the directory does not stop the run, since the error is only stored.
        std::filesystem::create_directories(o.png_dir, ignored);
    }
    // The engines get a raw pointer into this vector. It is declared before them, so it is
    // destroyed after them.
    std::vector<uint32_t> texture = make_texture();
    uint32_t* memory[3];
    std::unique_ptr<Engine> owned[3];
    Engine* engines[3] = {nullptr, nullptr, nullptr};
    for (int e = 0; e < 3; ++e) {
        // Allocated even for an engine that is switched off, because time_memset() writes to
        // memory[0] whichever engines run.
        memory[e] = canvas_memory();
        if (!o.use[e]) continue;
        owned[e] = e == 0 ? make_zeltra_engine(memory[e], texture.data())
                   : e == 1 ? make_cairo_engine(memory[e], texture.data())
                            : make_agg_engine(memory[e], texture.data());
        engines[e] = owned[e].get();
    }

#ifndef COMPARE_AGG_VERSION
// Stands in for the version in the heading when the build does not define one.
#define COMPARE_AGG_VERSION "?"
#endif
    std::printf("zeltra vs cairo %s vs AGG %s, %dx%d premultiplied ARGB32, %s\n", cairo_version_text(),
                COMPARE_AGG_VERSION, kCanvasSize, kCanvasSize, cpu_name().c_str());
    if (o.check) {
        std::printf("Check: each scene drawn once per engine on a transparent canvas; mean and max absolute\n"
                    "difference per 8-bit channel (premultiplied), the mean over the pixels that either picture\n"
                    "touched. cairo-agg is the spread between the two peers; '!' marks a zeltra picture that\n"
                    "is further from both peers than they are from each other (and by more than 2 levels).\n\n");
        std::printf("%-24s %4s %-8s %-8s  %-10s  %-10s  %-10s\n", "scene", "size", "style", "op", "zeltra-cairo",
                    "zeltra-agg", "cairo-agg");
    } else {
        std::printf("Times per draw call in microseconds, the median of %d measurements of N calls each;\n"
                    "ratios above 1 mean zeltra is faster.\n\n",
                    o.repeats);
        std::printf(kRowHeader, "scene", "size", "style", "op", "N", "zeltra us", "cairo us", "agg us", "cairo/z",
                    "agg/z");
    }

    std::vector<Row> rows;
    std::vector<std::string> check_groups;
    std::map<std::string, CheckSummary> check_summary;
    Clock::time_point start = Clock::now();
    std::string last_group;
    for (const SceneRecipe& recipe : scene_recipes()) {
        if (!wanted(o, recipe)) continue;
        if (!last_group.empty() && last_group != recipe.group) std::printf("\n");
        last_group = recipe.group;
        std::vector<int> sizes;
        if (!recipe.sized) {
            // The special scenes cover the canvas; --size 512 selects them alone.
            if (o.sizes.empty() || std::find(o.sizes.begin(), o.sizes.end(), kCanvasSize) != o.sizes.end())
                sizes.push_back(kCanvasSize);
        } else {
            // Walks kSizes rather than the user's list, so the order is fixed and "--size 64,64"
            // runs that size once.
            for (int s : kSizes)
                if (o.sizes.empty() || std::find(o.sizes.begin(), o.sizes.end(), s) != o.sizes.end())
                    sizes.push_back(s);
        }
        for (int size : sizes) {
            // Built once per size and shared by all styles, operators and engines, so they replay
            // identical shapes.
            Scene scene = build_scene(recipe, size);
            for (Style style : o.styles) {
                if (!recipe.sized && style != Style::solid) continue; // the special scenes are solid
                for (Op op : o.ops) {
                    Row row;
                    row.group = recipe.group;
                    row.scene = recipe.name;
                    row.size = size;
                    row.style = style;
                    row.op = op;
                    if (o.check) {
                        Diff d[3];
                        check_row(o, engines, scene, row, d);
                        // Needs all three pairs. The nearer peer must be further away than twice
                        // the spread between the peers plus 2: with a cairo-agg mean of 1 the
                        // limit is 4, and with 0 it is 2.
                        bool bad = d[0].max >= 0 && d[1].max >= 0 && d[2].max >= 0 &&
                                   std::min(d[0].mean, d[1].mean) > std::max(2.0, 2.0 * d[2].mean + 2.0);
                        // Tested before operator[] creates the entry, so each group is listed
                        // once.
                        if (!check_summary.count(recipe.group)) check_groups.push_back(recipe.group);
                        check_summary[recipe.group].add(d, bad);
                        std::printf("%-24s %4d %-8s %-8s  %-10s  %-10s  %-10s%s\n", recipe.name, size,
                                    style_name(style), op_name(op), fmt_diff(d[0]).c_str(), fmt_diff(d[1]).c_str(),
                                    fmt_diff(d[2]).c_str(), bad ? "  !" : "");
                        std::fflush(stdout);
                    } else {
                        time_row(o, engines, scene, row);
                        print_row(row);
                        rows.push_back(row);
                    }
                }
            }
            // Runs after the styles and operators of this size, so rows.back() is a canvas_fill
            // row that supplies the group, size and style of the memset row.
            if (!o.check && std::strcmp(recipe.name, "canvas_fill") == 0 && !rows.empty()) {
                // Next to the full-canvas fill: the same bytes by memset.
                Row m = rows.back();
                m.scene = "memset";
                m.op = Op::src;
                m.n = 0;
                // Overwrites the first canvas, which does no harm to later rows because measure()
                // clears before it draws.
                double us = time_memset(o, memory[0]);
                // The same time in every slot makes both CSV ratios 1; print_summary() leaves the
                // row out.
                for (int e = 0; e < 3; ++e) m.us[e] = us;
                std::printf("%-24s %4d %-8s %-8s %8s %11s  (the memory-bandwidth limit of a full-canvas fill)\n",
                            "memset", size, "-", "-", "-", fmt_us(us).c_str());
                rows.push_back(m);
            }
        }
    }

    if (o.check) {
        print_check_summary(check_groups, check_summary);
    } else {
        print_summary(rows);
        write_csv(o, rows);
    }
    std::printf("Run time: %.1f s\n", seconds_since(start));
    for (uint32_t* m : memory) std::free(m);
    return 0;
}
