// End-to-end conversions by the built program: moments of exponential and constant decays
// against closed forms, invariances of the moment file, the height-correction option, a
// file without data, and the committed example.
#include <cctype>
#include <cmath>
#include <sstream>

#include "../support/sorvane_support.hpp"
#include "common/text/text_basics.hpp"

using namespace sorvane_test;

namespace {

std::string num(double v) {
    std::ostringstream s;
    s.precision(17);
    s << v;
    return s.str();
}

// A survey of two lines of five stations with X and Z blocks of n channels (MODE 3);
// every reading comes from value(component, channel time in seconds).
struct Survey {
    int n = 60;
    double t0 = 0.1e-3, dt = 50e-6;  // the channels tile t0 .. t0 + n dt
    int IDAT = 1;
    double CF = 1.0;
    std::string system = "0 50";      // PULSE ISTEP
    std::string geometry = "0 0 30";  // X0 DEL0 ALT0
    float TXMOMI = 1e5f;
    bool twoValues = false;
    std::string errors = "0 0";  // PCERR SDMIN
    int IHC = 0;
    bool reverse = false;  // channel records and data columns in reverse order
    std::function<double(int, double)> value = [](int, double) { return 1.0; };

    Lines par(const std::string& data) const {
        const int nvar = 4 + 2 * n;
        Lines f{"#KALV# end-to-end", "Synthetic decays", data, std::to_string(nvar),
                "1 2 3 4 5 " + std::to_string(4 + n) + " 0 0 0 0 0 0 " + std::to_string(5 + n) + " " + std::to_string(nvar),
                "0 100000", "-1e9 1e9 -1e9 1e9", std::to_string(IDAT) + " " + num(CF), "0 0",
                "25 " + num(TXMOMI) + " 1", system, "3", geometry};
        for (int k = 0; k < n; ++k) {
            const int j = reverse ? n - 1 - k : k;
            const double t = (t0 + dt * (j + 0.5)) * 1e6, w = dt * 1e6;
            f.push_back(num(t) + " " + num(w) + (twoValues ? "" : " 0 0"));
        }
        f.insert(f.end(), {"10 0.05 1e-3 0", "8", "0.01 1", errors, "1 0 2", std::to_string(IHC), "800 40"});
        return f;
    }
    Lines data() const {
        Lines d{"/ LINE X Y ALT X_CH Z_CH"};
        for (int L = 10; L <= 20; L += 10) {
            d.push_back("Line " + std::to_string(L));
            for (int s = 0; s < 5; ++s) {
                std::string r = std::to_string(L) + " " + num(1000.0 + 10 * L) + " " + num(5000.0 + 25 * s) + " 35";
                for (int c = 1; c <= 2; ++c)
                    for (int k = 0; k < n; ++k) {
                        const int j = reverse ? n - 1 - k : k;
                        r += " " + num(value(c, t0 + dt * (j + 0.5)));
                    }
                d.push_back(r);
            }
        }
        return d;
    }
};

struct Conversion {
    TempFolder dir{"e2e"};
    tem_test::ProgramRun run;
    Lines mom, log;
    std::vector<std::vector<double>> rows;
    Lines rowText;

    explicit Conversion(const Survey& s, std::vector<std::string> extra = {}) {
        write_file(dir.path() / "data.xyz", s.data());
        write_file(dir.path() / "job.par", s.par("data.xyz"));
        std::vector<std::string> args = extra;
        args.push_back("job.par");
        run = run_sorvane(dir.path(), args);
        mom = read_file(dir.path() / "job_MOM.XYZ");
        log = read_file(dir.path() / "job.LOG");
        for (const auto& l : mom) {
            if (l.empty() || l[0] == '/' || l.rfind("Line", 0) == 0 || l.rfind("RXX", 0) == 0) continue;
            rowText.push_back(l);
            std::istringstream in(l);
            std::vector<double> v;
            for (double x; in >> x;) v.push_back(x);
            rows.push_back(v);
        }
    }
};

// Columns of a MODE 3 row with two components.
enum { RLX = 3, RLZ = 4, NTGX = 10, NTGZ = 11, RLXE = 12, RLZE = 13 };

// Replaces word w (1-based) of record n (1-based) of a file's lines.
void set_word(Lines& f, std::size_t n, std::size_t w, const std::string& v) {
    std::istringstream in(f[n - 1]);
    std::vector<std::string> words;
    for (std::string x; in >> x;) words.push_back(x);
    words[w - 1] = v;
    std::string out;
    for (const auto& x : words) out += (out.empty() ? "" : " ") + x;
    f[n - 1] = out;
}

const fs::path kExample = fs::path(TEM_TEST_DATA_DIR) / ".." / "examples" / "sorvane";

// A copy of the committed example, its parameter and data files changed as a user's would
// be, converted by the built program with args.
struct ExampleRun {
    TempFolder dir{"example_run"};
    tem_test::ProgramRun run;
    Lines mom, log;  // the moment data file (none: empty) and the log
    std::vector<std::vector<double>> rows;

    ExampleRun(const std::function<void(Lines& par, Lines& xyz)>& change,
               const std::vector<std::string>& args = {"survey.par"}) {
        fs::copy(kExample, dir.path(), fs::copy_options::recursive);
        Lines par = read_file(dir.path() / "survey.par"), xyz = read_file(dir.path() / "survey.xyz");
        change(par, xyz);
        write_file(dir.path() / "survey.par", par);
        write_file(dir.path() / "survey.xyz", xyz);
        run = run_sorvane(dir.path(), args);
        log = read_file(dir.path() / "survey.LOG");
        if (fs::exists(dir.path() / "survey_MOM.XYZ")) mom = read_file(dir.path() / "survey_MOM.XYZ");
        for (const auto& l : mom) {
            if (l.empty() || l[0] == '/' || l.rfind("Line", 0) == 0 || l.rfind("RXX", 0) == 0) continue;
            std::istringstream in(l);
            std::vector<double> v;
            for (double x; in >> x;) v.push_back(x);
            rows.push_back(v);
        }
    }
    // The console from its first line holding ">>>>>" on (none: empty).
    Lines message() const {
        const auto at = std::find_if(run.console.begin(), run.console.end(),
                                     [](const std::string& l) { return l.find(">>>>>") != std::string::npos; });
        return Lines(at, run.console.end());
    }
};

}  // namespace

// d = A exp(-t/tau): the channel sums against their geometric-series closed forms (to the
// 6 printed digits) and against the integrals over the window (to 1e-3).
TEST(SorvaneEndToEnd, ExponentialDecay) {
    const double tau = 0.5e-3, A = 2.0e4;
    for (int IDAT : {1, 2}) {
        Survey s;
        s.IDAT = IDAT;
        s.value = [&](int c, double t) { return (c == 1 ? A : 3 * A) * std::exp(-t / tau); };
        Conversion c(s);
        ASSERT_EQ(c.run.status, 0);
        ASSERT_EQ(c.rows.size(), 10u);
        const double q = std::exp(-s.dt / tau), first = s.t0 + s.dt / 2, T1 = s.t0, T2 = s.t0 + s.n * s.dt;
        const int n = s.n;
        const double geo0 = (1 - std::pow(q, n)) / (1 - q);
        const double geo1 = q * (1 - n * std::pow(q, n - 1) + (n - 1) * std::pow(q, n)) / ((1 - q) * (1 - q));
        double sum, integral;
        if (IDAT == 1) {
            sum = A * s.dt * std::exp(-first / tau) * (first * geo0 + s.dt * geo1);
            integral = A * tau * ((T1 + tau) * std::exp(-T1 / tau) - (T2 + tau) * std::exp(-T2 / tau));
        } else {
            sum = A * s.dt * std::exp(-first / tau) * geo0;
            integral = A * tau * (std::exp(-T1 / tau) - std::exp(-T2 / tau));
        }
        for (const auto& r : c.rows) {
            EXPECT_NEAR(r[RLX], sum, 5e-6 * sum) << IDAT;
            EXPECT_NEAR(r[RLZ], 3 * sum, 15e-6 * sum) << IDAT;
            EXPECT_NEAR(r[RLX], integral, 1e-3 * integral) << IDAT;
            EXPECT_EQ(r[NTGX], n);
            EXPECT_EQ(r[NTGZ], n);
        }
    }
}

// A constant decay c: c (T2^2 - T1^2) / 2 and c (T2 - T1) exactly (midpoint sums of a
// linear integrand); errors with two-value channel records and PCERR p are p sqrt(sum (w c)^2).
TEST(SorvaneEndToEnd, ConstantDecayAndErrors) {
    const double cst = 7.5;
    for (int IDAT : {1, 2}) {
        Survey s;
        s.IDAT = IDAT;
        s.twoValues = true;
        s.errors = "4 0";
        s.value = [&](int, double) { return cst; };
        Conversion c(s);
        ASSERT_EQ(c.run.status, 0);
        const double T1 = s.t0, T2 = s.t0 + s.n * s.dt;
        const double moment = IDAT == 1 ? cst * (T2 * T2 - T1 * T1) / 2 : cst * (T2 - T1);
        double e2 = 0;
        for (int j = 0; j < s.n; ++j) {
            const double t = s.t0 + s.dt * (j + 0.5);
            const double w = IDAT == 1 ? double(float(t * s.dt)) : s.dt;
            e2 += double(float(w * double(0.04f) * cst) * float(w * double(0.04f) * cst));
        }
        ASSERT_EQ(c.rows.size(), 10u);
        for (const auto& r : c.rows) {
            EXPECT_NEAR(r[RLX], moment, 5e-6 * moment);
            EXPECT_NEAR(r[RLXE], std::sqrt(e2), 5e-6 * std::sqrt(e2));
        }
    }
}

TEST(SorvaneEndToEnd, Invariances) {
    Survey base;
    base.n = 12;
    base.value = [](int c, double t) { return (c == 1 ? 500.0 : -800.0) * std::exp(-t / 0.4e-3) + 0.25; };
    base.errors = "3 0";
    Conversion ref(base);
    ASSERT_EQ(ref.run.status, 0);
    ASSERT_EQ(ref.rows.size(), 10u);

    Survey scaled = base;  // the conversion factor doubles moments and errors
    scaled.CF = 2.0;
    Conversion twice(scaled);
    Survey negated = base;  // negated data negate the moments, keep errors and counts
    negated.value = [&](int c, double t) { return -base.value(c, t); };
    Conversion neg(negated);
    Survey reversed = base;  // channel records and data columns in reverse order
    reversed.reverse = true;
    Conversion rev(reversed);
    for (std::size_t i = 0; i < ref.rows.size(); ++i) {
        for (int k : {int(RLX), int(RLZ), int(RLXE), int(RLZE)}) {
            EXPECT_NEAR(twice.rows[i][std::size_t(k)], 2 * ref.rows[i][std::size_t(k)], 1e-5 * std::fabs(ref.rows[i][std::size_t(k)]));
            const double sign = (k == RLX || k == RLZ) ? -1 : 1;
            EXPECT_EQ(neg.rows[i][std::size_t(k)], sign * ref.rows[i][std::size_t(k)]);
        }
        EXPECT_EQ(twice.rows[i][NTGX], ref.rows[i][NTGX]);
        EXPECT_EQ(neg.rows[i][NTGZ], ref.rows[i][NTGZ]);
        EXPECT_EQ(rev.rowText[i], ref.rowText[i]);
    }

    // The primary field of a vertical dipole: X scaled by FACTORX, Z by FACTORZ.
    Survey dipole = base;
    dipole.IDAT = 2;
    dipole.system = "0 0";
    dipole.system = "4000 0";
    dipole.geometry = "100 40 30";
    Survey plain = dipole;
    plain.system = "4000 50";
    Conversion field(dipole), unscaled(plain);
    ASSERT_EQ(field.rows.size(), 10u);
    for (std::size_t i = 0; i < field.rows.size(); ++i) {
        EXPECT_NEAR(field.rows[i][RLX] / unscaled.rows[i][RLX], 8.28011, 8.28011 * 2e-5);
        EXPECT_NEAR(field.rows[i][RLZ] / unscaled.rows[i][RLZ], 4.69206, 4.69206 * 2e-5);
    }
}

// IHC -1 writes the header-only binary file beside a moment file identical to an IHC 0 run;
// a viewer launch writes neither the binary file nor its report.
TEST(SorvaneEndToEnd, HeightCorrectionOption) {
    Survey s;
    s.n = 30;
    Conversion plain(s);
    s.IHC = -1;
    Conversion hc(s);
    ASSERT_EQ(hc.run.status, 0);
    EXPECT_EQ(Lines(hc.mom.begin() + 1, hc.mom.end()), Lines(plain.mom.begin() + 1, plain.mom.end()));
    EXPECT_EQ(fs::file_size(hc.dir.path() / "job_height_corrected.bdb"), 4096u);
    EXPECT_TRUE(contains(hc.run.console, " BDB OUTPUT for height corrected (HC) data was selected."));
    Conversion viewer(s, {"tarsel"});
    ASSERT_EQ(viewer.run.status, 0);
    EXPECT_FALSE(fs::exists(viewer.dir.path() / "job_height_corrected.bdb"));
    EXPECT_FALSE(contains(viewer.run.console, " BDB OUTPUT for height corrected (HC) data was selected."));
    EXPECT_TRUE(fs::exists(viewer.dir.path() / "job_MOM.PAR"));
    EXPECT_EQ(tail(viewer.run.console, 6)[2], " Moments file successfully created!");
}

// A data file of header records only: the no-data message, then the stop of an empty
// result (status 1, no moment data file left); likewise when no station is in the windows.
TEST(SorvaneEndToEnd, NoData) {
    TempFolder dir("nodata");
    Survey s;
    write_file(dir.path() / "data.xyz", {"/ LINE X Y", "\\ nothing else"});
    write_file(dir.path() / "job.par", s.par("data.xyz"));
    const auto r = run_sorvane(dir.path(), {"job.par"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.console, "  ERROR >>>>> No data in file. <<<<<"));
    EXPECT_EQ(tail(r.console, 9),
              withStop({"", " >>>>> ERROR: no station of the data file data.xyz gave a data row",
                        "       (none lay in the line and coordinate windows, or each one missed a channel",
                        "       value or kept too few channels): no moment data file is written.", " Sorvane stopped!",
                        ""}));
    EXPECT_FALSE(fs::exists(dir.path() / "job_MOM.XYZ"));

    Survey outside;  // every station outside the coordinate window
    write_file(dir.path() / "data.xyz", outside.data());
    Lines par = outside.par("data.xyz");
    par[6] = "0 1 0 1";
    write_file(dir.path() / "job.par", par);
    const auto w = run_sorvane(dir.path(), {"tarsel", "job.par"});
    EXPECT_EQ(w.status, 1);
    EXPECT_EQ(tail(w.console, 8)[0], " >>>>> ERROR: no station of the data file data.xyz gave a data row");
    EXPECT_FALSE(contains(w.console, " Moments file successfully created!"));
    EXPECT_FALSE(fs::exists(dir.path() / "job_MOM.XYZ"));
}

// A data file that cannot be read is a stop naming it, never taken as its end.
TEST(SorvaneEndToEnd, DataFileReadError) {
    TempFolder dir("readerror");
    Survey s;
    write_file(dir.path() / "job.par", s.par("/proc/self/mem"));  // reading it from offset 0 fails
    const auto r = run_sorvane(dir.path(), {"job.par"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(tail(r.console, 7)[1].substr(0, 43), " Error: could not read the file /proc/self/");
    EXPECT_EQ(tail(r.console, 7)[2], " Sorvane stopped!");
}

// The committed example converts; its moment file matches the one kept with the tests
// (bar the build stamp): a guard against unintended changes.
TEST(SorvaneEndToEnd, CommittedExample) {
    TempFolder dir("example");
    const fs::path example = fs::path(TEM_TEST_DATA_DIR) / ".." / "examples" / "sorvane";
    fs::copy(example, dir.path(), fs::copy_options::recursive);
    const auto r = run_sorvane(dir.path(), {"survey.par"});
    ASSERT_EQ(r.status, 0);
    const Lines got = read_file(dir.path() / "survey_MOM.XYZ");
    const Lines expected = read_file(fs::path(TEM_TEST_DATA_DIR) / "sorvane" / "driver" / "fixtures" / "survey_MOM.XYZ");
    ASSERT_GT(got.size(), 10u);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 1; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "record " << i + 1;
}

// Broken copies of the committed example, as a user would run them: the exit status, the
// message, the inputs left unchanged, and never a moment file holding NaN, an infinity or
// no data row. A run that ends with status 0 wrote finite rows.
TEST(SorvaneEndToEnd, BrokenCopiesOfTheExample) {
    const fs::path& example = kExample;
    struct Case {
        const char* name;
        std::function<void(Lines& par, Lines& xyz, const fs::path& dir)> change;
        int status;
        std::string message;  // a console line of the run
    } cases[] = {
        {"a record cut short", [](Lines&, Lines& x, const fs::path&) { x[22] = x[22].substr(0, 60); }, 0,
         " Line          300"},
        {"NaN reading", [&](Lines&, Lines& x, const fs::path&) { set_word(x, 6, 9, "NaN"); }, 0,
         " >>>>> WARNING: data record 6, column 9: \"NaN\" is not a number; the record is skipped."},
        {"-Infinity reading", [&](Lines&, Lines& x, const fs::path&) { set_word(x, 6, 9, "-Infinity"); }, 0,
         " >>>>> WARNING: data record 6, column 9: \"-Infinity\" is not a number; the record is skipped."},
        {"1e400 reading", [&](Lines&, Lines& x, const fs::path&) { set_word(x, 6, 14, "1e400"); }, 0,
         " >>>>> WARNING: data record 6, column 14: \"1e400\" is not a number; the record is skipped."},
        {"Tx elevation beyond single precision", [&](Lines&, Lines& x, const fs::path&) { set_word(x, 6, 6, "1e39"); },
         0, " >>>>> WARNING: data record 6, column 6: \"1e39\" is not a number; the record is skipped."},
        {"ground elevation 1e300", [&](Lines&, Lines& x, const fs::path&) { set_word(x, 6, 7, "1e300"); }, 0,
         " >>>>> WARNING: data record 6, column 7: \"1e300\" is not a number; the record is skipped."},
        {"empty data file", [](Lines&, Lines& x, const fs::path&) { x.clear(); }, 1,
         "  ERROR >>>>> No data in file. <<<<<"},
        {"header records only", [](Lines&, Lines& x, const fs::path&) { x.resize(2); }, 1,
         "  ERROR >>>>> No data in file. <<<<<"},
        {"no station in the windows", [](Lines& p, Lines&, const fs::path&) { p[5] = "500 600"; }, 1,
         " >>>>> ERROR: no station of the data file survey.xyz gave a data row"},
        {"data file named like the moment file",
         [](Lines& p, Lines&, const fs::path& d) {
             fs::rename(d / "survey.xyz", d / "survey_MOM.XYZ");
             p[2] = "survey_MOM.XYZ";
         },
         1, " That file is an input of this run: survey_MOM.XYZ"},
        {"data file named like the log",
         [](Lines& p, Lines&, const fs::path& d) {
             fs::rename(d / "survey.xyz", d / "survey.LOG");
             p[2] = "survey.LOG";
         },
         1, " That file is an input of this run: survey.LOG"},
        {"moment 1e400", [](Lines& p, Lines&, const fs::path&) { p[9] = "25 1e400 100"; }, 1,
         ">>>>> ERROR: could not read Record 10 (TxFreq,TxMom,RxArea)"},
        {"transmitter frequency 0", [](Lines& p, Lines&, const fs::path&) { p[9] = "0 500000 100"; }, 0,
         " Line          300"},
        {"channel width 1e39", [](Lines& p, Lines&, const fs::path&) { p[14] = "200 1e39 5 0"; }, 1,
         " >>>>> ERROR : Problem with channel times or widths."},
        {"offset 1e30", [](Lines& p, Lines&, const fs::path&) { p[12] = "1e30 40 120"; }, 1,
         ">>>>> ERROR: could not read Record 13 (X0,Del0,Alt0)"},
        {"parameter file cut", [](Lines& p, Lines&, const fs::path&) { p.resize(17); }, 1,
         " >>>>> ERROR: parameter file survey.par ended before line 18 (channel record: Time, Width, Err, Std)"},
    };
    for (const auto& c : cases) {
        TempFolder dir("broken");
        fs::copy(example, dir.path(), fs::copy_options::recursive);
        Lines par = read_file(dir.path() / "survey.par"), xyz = read_file(dir.path() / "survey.xyz");
        c.change(par, xyz, dir.path());
        write_file(dir.path() / "survey.par", par);
        const fs::path data = dir.path() / common::text::trim_right(par[2]);
        write_file(data, xyz);
        const std::string parBytes = read_bytes(dir.path() / "survey.par"), dataBytes = read_bytes(data);

        const auto r = run_sorvane(dir.path(), {"survey.par"});
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_TRUE(contains(r.console, c.message)) << c.name;
        EXPECT_EQ(read_bytes(dir.path() / "survey.par"), parBytes) << c.name;
        EXPECT_EQ(read_bytes(data), dataBytes) << c.name;
        if (data != dir.path() / "survey.LOG") {
            for (const auto& l : read_file(dir.path() / "survey.LOG")) {
                EXPECT_EQ(l.find("NaN"), std::string::npos) << c.name << ": " << l;
                EXPECT_EQ(l.find("Infinity"), std::string::npos) << c.name << ": " << l;
            }
        }
        const fs::path mom = dir.path() / "survey_MOM.XYZ";
        if (!fs::exists(mom) || mom == data) {
            EXPECT_EQ(c.status, 1) << c.name;
            continue;
        }
        int rows = 0;
        for (const auto& l : read_file(mom)) {
            std::string low(l);
            for (char& ch : low) ch = char(std::tolower(static_cast<unsigned char>(ch)));
            EXPECT_EQ(low.find("nan"), std::string::npos) << c.name << ": " << l;
            EXPECT_EQ(low.find("inf"), std::string::npos) << c.name << ": " << l;
            if (!l.empty() && l[0] != '/' && l.rfind("Line", 0) != 0 && l.rfind("RXX", 0) != 0) ++rows;
        }
        if (c.status == 0) {
            EXPECT_GT(rows, 0) << c.name;
        }
    }
}

// The first station of a north-flown line takes its reference position only from a record
// that passes the station checks: a first record with a dummy easting or northing, or one
// outside the coordinate window, leaves the first row where the line without that record
// puts it (receiver 60 m behind, transmitter 60 m ahead of the station at 7000020), never
// across the line. The dropped dummy record is counted.
TEST(SorvaneEndToEnd, FirstStationReferenceFromAStationRecord) {
    const Lines dropped = {" >>>>> WARNING : 1 station was dropped (no data row written):",
                           "       1 with the easting or northing missing (columns 3, 4)", ""};
    const struct {
        const char* name;
        std::function<void(Lines& xyz)> first;  // changes the line's first record, record 4
        Lines message;
    } cases[] = {
        {"without the first record", [](Lines& x) { x.erase(x.begin() + 3); }, {}},
        {"its easting the dummy", [](Lines& x) { set_word(x, 4, 3, "*"); }, dropped},
        {"its northing the dummy", [](Lines& x) { set_word(x, 4, 4, "*"); }, dropped},
        {"its easting outside the window", [](Lines& x) { set_word(x, 4, 3, "400000"); }, {}},
    };
    for (const auto& c : cases) {
        const ExampleRun e([&](Lines&, Lines& x) {
            for (std::size_t n = 4; n <= 9; ++n) set_word(x, n, 3, "485000.00");  // line 100 due north
            c.first(x);
        });
        EXPECT_EQ(e.run.status, 0) << c.name;
        const Lines m = e.message();
        EXPECT_EQ(Lines(m.begin(), m.begin() + std::ptrdiff_t(std::min(m.size(), c.message.size()))), c.message)
            << c.name;
        ASSERT_EQ(e.rows.size(), 17u) << c.name;
        EXPECT_EQ(e.rows[0][0], 485000.00) << c.name;  // receiver
        EXPECT_EQ(e.rows[0][1], 6999960.00) << c.name;
        EXPECT_EQ(e.rows[0][5], 485000.00) << c.name;  // transmitter
        EXPECT_EQ(e.rows[0][6], 7000080.00) << c.name;
    }
}

// The first n words of a record.
std::string first_words(const std::string& record, std::size_t n) {
    std::istringstream in(record);
    std::string out;
    std::string w;
    for (std::size_t k = 0; k < n && in >> w; ++k) out += (out.empty() ? "" : " ") + w;
    return out;
}

// A station that gives no row for a missing value it needs, or a record cut short, is
// counted: the end of the run reports the count by reason on the console and in the log.
// A dummy ground elevation that is only carried along drops nothing; a run that drops
// none prints nothing new.
TEST(SorvaneEndToEnd, DroppedStationsAreCounted) {
    const struct {
        const char* name;
        std::function<void(Lines& xyz)> change;
        int status;
        Lines message;  // the console from its first ">>>>>" line on, to the length given
        std::size_t rows;
    } cases[] = {
        {"a record cut short before its channels", [](Lines& x) { x[22] = first_words(x[22], 7); }, 0,
         {" >>>>> WARNING : 1 station was dropped (no data row written):", "       1 with a channel value missing", ""},
         17},
        {"a dummy transmitter elevation and a dummy northing",
         [](Lines& x) {
             set_word(x, 5, 6, "*");
             set_word(x, 15, 4, "*");
         },
         0,
         {" >>>>> WARNING : 2 stations were dropped (no data row written):",
          "       1 with the easting or northing missing (columns 3, 4)",
          "       1 with the transmitter elevation missing (column 6)", ""},
         16},
        {"a dummy ground elevation, only carried", [](Lines& x) { set_word(x, 5, 7, "*"); }, 0, {}, 18},
        {"every record cut short",
         [](Lines& x) {
             for (auto& l : x)
                 if (!l.empty() && std::isdigit(static_cast<unsigned char>(l[0]))) l = first_words(l, 7);
         },
         1,
         {" >>>>> WARNING : 18 stations were dropped (no data row written):", "       18 with a channel value missing", "", "",
          " >>>>> ERROR: no station of the data file survey.xyz gave a data row"},
         0},
    };
    for (const auto& c : cases) {
        const ExampleRun e([&](Lines&, Lines& x) { c.change(x); });
        EXPECT_EQ(e.run.status, c.status) << c.name;
        const Lines m = e.message();
        EXPECT_EQ(Lines(m.begin(), m.begin() + std::ptrdiff_t(std::min(m.size(), c.message.size()))), c.message)
            << c.name;
        EXPECT_EQ(e.rows.size(), c.rows) << c.name;
        // The log holds the count lines as the console does.
        for (std::size_t i = 0; i + 1 < c.message.size() && c.message[i].find("ERROR") == std::string::npos; ++i)
            EXPECT_TRUE(contains(e.log, c.message[i])) << c.name << ": " << c.message[i];
        if (c.message.empty()) {
            for (const auto& l : e.log) EXPECT_EQ(l.find("dropped"), std::string::npos) << c.name << ": " << l;
        }
    }
    // The carried dummy ground elevation is written as the marker.
    const ExampleRun carried([](Lines&, Lines& x) { set_word(x, 5, 7, "*"); });
    ASSERT_EQ(carried.rows.size(), 18u);
    EXPECT_EQ(carried.rows[1][9], -9999999.0);
}

// The transmitter frequency enters no calculation: 0 or a negative frequency runs the
// example to its usual moment file, and the log says that no period is derived.
TEST(SorvaneEndToEnd, TransmitterFrequencyThatIsNotPositive) {
    const ExampleRun usual([](Lines&, Lines&) {});
    ASSERT_EQ(usual.run.status, 0);
    ASSERT_EQ(usual.rows.size(), 18u);
    for (const char* frequency : {"0", "-25"}) {
        const ExampleRun e([&](Lines& p, Lines&) { p[9] = std::string(frequency) + " 500000 100"; });
        EXPECT_EQ(e.run.status, 0) << frequency;
        EXPECT_EQ(e.message(), Lines{}) << frequency;
        EXPECT_EQ(e.rows.size(), 18u) << frequency;
        ASSERT_EQ(e.mom.size(), usual.mom.size()) << frequency;
        for (std::size_t i = 1; i < e.mom.size(); ++i) EXPECT_EQ(e.mom[i], usual.mom[i]) << frequency << " " << i + 1;
        EXPECT_TRUE(contains(e.log, "  PERIOD (time between successive pulses): not derived, TXFREQ is not positive"))
            << frequency;
    }
}

// A run that stops on an empty result leaves no parameter file naming the moment data file
// it removed: neither the viewer's <stem>_MOM.PAR nor the TEM moment parameter file.
TEST(SorvaneEndToEnd, EmptyResultLeavesNoParameterFile) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string outputFormat;  // the record of ISHARP, ITSHEET and the output format
        const char* parFile;
    } cases[] = {
        {"viewer launch", {"tarsel", "survey.par"}, "1 0 2", "survey_MOM.PAR"},
        {"TEM moment parameter file", {"survey.par"}, "1 0 1", "survey_TEM_moment.par"},
    };
    for (const auto& c : cases) {
        for (const bool empty : {false, true}) {
            const ExampleRun e(
                [&](Lines& p, Lines&) {
                    p[23] = c.outputFormat;
                    if (empty) p[5] = "500 600";  // no line in the window
                },
                c.args);
            const std::string what = std::string(c.name) + (empty ? ", empty" : "");
            EXPECT_EQ(e.run.status, empty ? 1 : 0) << what;
            const Lines m = e.message();
            if (empty) {
                ASSERT_FALSE(m.empty()) << what;
                EXPECT_EQ(m[0], " >>>>> WARNING: no data record of the data file lies in the line and coordinate")
                    << what;
                EXPECT_TRUE(contains(m, " >>>>> ERROR: no station of the data file survey.xyz gave a data row")) << what;
            } else {
                EXPECT_EQ(m, Lines{}) << what;
            }
            EXPECT_EQ(e.rows.size(), empty ? 0u : 18u) << what;
            EXPECT_EQ(fs::exists(e.dir.path() / "survey_MOM.XYZ"), !empty) << what;
            EXPECT_EQ(fs::exists(e.dir.path() / c.parFile), !empty) << what;
        }
    }
}
