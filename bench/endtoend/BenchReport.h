#pragma once

// The figures of one run: per-round values, their medians and ratios, the goal of each row and
// whether the run meets it; printed as a table and written as JSON, with the round-trip
// latency distributions as a gnuplot data file, script and PNG.

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace Velmar::Bench {

inline constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// The q-quantile (0..1) of values, nearest rank; NaN for none.
double Quantile(std::vector<double> values, double q);
inline double Median(const std::vector<double>& values) { return Quantile(values, 0.5); }

enum class GoalKind {
  kNone,          // no goal: reported only
  kRatioAtMost,   // the median ratio must not exceed goal
  kValueAtMost,   // the median value must not exceed goal
  kValueAtLeast,  // the median value must reach goal
  kRatioAtLeast,  // the median ratio must reach goal
};

// One row of the table. Values, anchors and ratios are kept per round; the row shows their
// medians across rounds (ratios are taken inside each round, then their median).
struct Row {
  std::string id;                           // key of the row in the JSON file
  std::string figure;                       // what is measured
  std::string anchorName;                   // what it is compared with, measured in the same rounds
  std::string unit;                         // unit of value and anchor
  std::vector<double> values, valueP99s;    // per round: median and p99 of the figure
  std::vector<double> anchors, anchorP99s;  // per round: the anchor's median and p99
  GoalKind goalKind = GoalKind::kNone;
  double goal = kNoValue;
  std::string goalText;     // the goal as the table shows it; "—" for none
  std::string note;         // what the table adds after the value
  std::string failure;      // why the row could not be measured; empty when it was
  std::string unavailable;  // why this system gives no such figure (not a failure)

  double Value() const { return Median(values); }
  double ValueP99() const { return Median(valueP99s); }
  double Anchor() const { return Median(anchors); }
  // Median over rounds of value / anchor, and of p99 / anchor p99.
  double Ratio() const;
  double RatioP99() const;
  // "yes", "no", "—" (no goal, or no figure on this system) or "failed".
  std::string Verdict() const;
  // The figures the goal judges, one per round (ratios or values); their range across the
  // rounds; how far their median lies from the goal. A row whose spread exceeds its margin
  // has rounds on both sides of the goal or close to it: its verdict is not settled.
  std::vector<double> Judged() const;
  double Spread() const;
  double Margin() const;
  bool Unsettled() const;
};

// A latency distribution of the plot, in microseconds.
struct Distribution {
  std::string panel;   // which frame size
  std::string series;  // "raw", "SDK, lean peer", "SDK, substitute client"
  std::vector<double> microseconds;
};

struct Report {
  std::string machine;      // processor and cores
  std::string build;        // which build ran
  nlohmann::json settings;  // rounds and sizes of the run
  std::vector<Row> rows;
  std::vector<Distribution> distributions;
  nlohmann::json details;  // further figures by row id

  Row& Add(Row row);
  // The table in Markdown, as the README shows it.
  std::string Table() const;
  nlohmann::json Json() const;
  // Writes name.json, name.md, name-rtt.dat and name-rtt.gp into folder and runs gnuplot for
  // name-rtt.png. Returns false when a file could not be written; plotNote tells what happened
  // to the plot.
  bool Write(const std::filesystem::path& folder, const std::string& name,
             std::string* plotNote) const;
};

// Number formatting for the table: three significant digits.
std::string Format(double value);

}  // namespace Velmar::Bench
