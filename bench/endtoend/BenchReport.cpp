/*
 * Judges benchmark figures against their goals and renders them as a Markdown table, a JSON record
 * and gnuplot input. A row keeps one number per round, and its verdict, spread and margin are
 * derived on demand from the series that Judged picks, either the per-round ratios or the raw
 * values. A report gathers rows through Add; Table and Json then read them without changing
 * anything. Write calls both, stores the results beside the plot data and script, and finally
 * tries to draw the plot. Non-finite numbers mean "no value" throughout, shown as a dash in the
 * table and null in JSON.
 */
#include "BenchReport.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "BenchSystem.h"

namespace Velmar::Bench {
namespace {

bool Finite(double value) { return std::isfinite(value); }

// Pairs the two series by round and drops a round where either number is non-finite or the anchor
// is not positive, which also rules out division by zero. Values {10, 12} with anchors {5, 0} give
// {2}, so a position in the result need not be the round number.
std::vector<double> Ratios(const std::vector<double>& values, const std::vector<double>& anchors) {
  std::vector<double> ratios;
  for (size_t i = 0; i < values.size() && i < anchors.size(); ++i) {
    if (Finite(values[i]) && Finite(anchors[i]) && anchors[i] > 0) {
      ratios.push_back(values[i] / anchors[i]);
    }
  }
  return ratios;
}

// Keeps a null in place of a non-finite entry instead of dropping it, so positions in the list
// still match the rounds. JSON has no notation for NaN or infinity.
nlohmann::json Numbers(const std::vector<double>& values) {
  nlohmann::json list = nlohmann::json::array();
  for (double value : values) {
    if (Finite(value)) {
      list.push_back(value);
    } else {
      list.push_back(nullptr);
    }
  }
  return list;
}

nlohmann::json Number(double value) { return Finite(value) ? nlohmann::json(value) : nullptr; }

// Quotes a text for a gnuplot script.
std::string Quoted(const std::string& text) {
  // Inside single quotes gnuplot reads two quotes as one literal quote, so it's becomes 'it''s'.
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

// Nearest-rank quantile: the result is a measured sample, never an interpolation. The values are
// taken by copy because filtering and sorting reorder them.
double Quantile(std::vector<double> values, double q) {
  values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return !Finite(v); }),
               values.end());
  if (values.empty()) return kNoValue;
  std::sort(values.begin(), values.end());
  // Turns the 1-based rank into an index. With four values, q 0.5 gives rank 2 and index 1, the
  // lower of the two middle ones; q 1.0 gives the largest. The check on zero keeps q 0 from
  // wrapping the unsigned rank.
  size_t rank = static_cast<size_t>(std::ceil(q * static_cast<double>(values.size())));
  if (rank > 0) --rank;
  return values[std::min(rank, values.size() - 1)];
}

std::string Format(double value) {
  if (!Finite(value)) return "—";
  char text[32];
  // Picks fewer decimals as the size grows, judged before rounding and without regard to sign:
  // 123.4 prints as 123, 12.34 as 12.3, and 0.1234 as 0.123.
  const double magnitude = std::fabs(value);
  if (magnitude >= 100) {
    std::snprintf(text, sizeof text, "%.0f", value);
  } else if (magnitude >= 10) {
    std::snprintf(text, sizeof text, "%.1f", value);
  } else if (magnitude >= 1) {
    std::snprintf(text, sizeof text, "%.2f", value);
  } else {
    std::snprintf(text, sizeof text, "%.3f", value);
  }
  return text;
}

// Median of the per-round ratios, not the ratio of two medians, so a value is compared only with
// the anchor of its own round. Values {10, 20, 30} over anchors {10, 5, 30} give ratios {1, 4, 1}
// and hence 1, where the medians alone would give 2.
double Row::Ratio() const { return Median(Ratios(values, anchors)); }

double Row::RatioP99() const { return Median(Ratios(valueP99s, anchorP99s)); }

// Chooses the series the goal applies to; Verdict, Spread and Margin all build on it and so stay
// in the same unit. Without a goal it is empty.
std::vector<double> Row::Judged() const {
  switch (goalKind) {
    case GoalKind::kRatioAtMost:
    case GoalKind::kRatioAtLeast:
      return Ratios(values, anchors);
    case GoalKind::kValueAtMost:
    case GoalKind::kValueAtLeast:
      return values;
    case GoalKind::kNone:
      break;
  }
  return {};
}

std::string Row::Verdict() const {
  // A failure outranks the other states, even for a row without a goal.
  if (!failure.empty()) return "failed";
  if (!unavailable.empty() || goalKind == GoalKind::kNone) return "—";
  const double judged = Median(Judged());
  // A goal was set but no usable number came out, which counts as failed rather than as a missed
  // goal.
  if (!Finite(judged)) return "failed";
  const bool atLeast = goalKind == GoalKind::kRatioAtLeast || goalKind == GoalKind::kValueAtLeast;
  // Meeting the goal exactly counts as met in both directions.
  return (atLeast ? judged >= goal : judged <= goal) ? "yes" : "no";
}

double Row::Spread() const {
  const std::vector<double> judged = Judged();
  // One round says nothing about variation, so at least two are needed.
  if (judged.size() < 2) return kNoValue;
  const auto [low, high] = std::minmax_element(judged.begin(), judged.end());
  return *high - *low;
}

double Row::Margin() const {
  const double judged = Median(Judged());
  return Finite(judged) && Finite(goal) ? std::fabs(judged - goal) : kNoValue;
}

// Flags a yes or no that the noise between rounds could have flipped. Judged {0.9, 1.0, 1.2}
// against a goal of 1.1 has spread 0.3 and margin 0.1, so it is unsettled.
bool Row::Unsettled() const {
  return Verdict() != "—" && Verdict() != "failed" && Finite(Spread()) && Spread() > Margin();
}

// The returned reference lets the caller go on filling in the stored row; don't hold it across
// another Add, which may move the rows.
Row& Report::Add(Row row) {
  rows.push_back(std::move(row));
  return rows.back();
}

std::string Report::Table() const {
  std::ostringstream table;
  table << "| figure | anchor (same run) | this run | ratio (median, p99) | goal | met |\n";
  table << "|---|---|---|---|---|---|\n";
  for (const Row& row : rows) {
    std::string anchor = "—";
    if (!row.anchorName.empty()) {
      anchor = row.anchorName;
      if (Finite(row.Anchor())) {
        anchor.append(" ").append(Format(row.Anchor()));
        if (!row.unit.empty()) anchor.append(" ").append(row.unit);
      }
    }
    std::string value;
    // Same precedence as in Verdict: a failure hides an unavailable reason.
    if (!row.failure.empty()) {
      value = "not measured: " + row.failure;
    } else if (!row.unavailable.empty()) {
      value = "not available: " + row.unavailable;
    } else {
      value.append(Format(row.Value()));
      if (!row.unit.empty()) value.append(" ").append(row.unit);
      if (Finite(row.ValueP99())) value.append(" (p99 ").append(Format(row.ValueP99())).append(")");
    }
    if (!row.note.empty()) value.append("; ").append(row.note);
    std::string verdict = row.Verdict();
    if (row.Unsettled()) {
      // Spread and margin carry the unit of the judged series: a multiplication sign for ratio
      // goals, the row's own unit for value goals.
      const std::string unit =
          row.goalKind == GoalKind::kRatioAtMost || row.goalKind == GoalKind::kRatioAtLeast
              ? "×"
              : " " + row.unit;
      verdict += " (spread " + Format(row.Spread()) + unit + " > margin " + Format(row.Margin()) +
                 unit + ")";
    }
    std::string ratio = "—";
    if (Finite(row.Ratio())) {
      ratio = Format(row.Ratio());
      ratio.append("×");
      if (Finite(row.RatioP99())) ratio.append(", ").append(Format(row.RatioP99())).append("×");
    }
    table << "| " << row.figure << " | " << anchor << " | " << value << " | " << ratio << " | "
          << (row.goalText.empty() ? "—" : row.goalText) << " | " << verdict << " |\n";
  }
  return table.str();
}

nlohmann::json Report::Json() const {
  nlohmann::json json;
  json["machine"] = machine;
  json["build"] = build;
  json["settings"] = settings;
  json["rows"] = nlohmann::json::array();
  for (const Row& row : rows) {
    nlohmann::json entry;
    entry["id"] = row.id;
    entry["figure"] = row.figure;
    entry["anchor_name"] = row.anchorName;
    entry["unit"] = row.unit;
    entry["value"] = Number(row.Value());
    entry["value_p99"] = Number(row.ValueP99());
    entry["anchor"] = Number(row.Anchor());
    entry["ratio"] = Number(row.Ratio());
    entry["ratio_p99"] = Number(row.RatioP99());
    // Raw rounds are kept so the medians can be recomputed. The ratios list may be shorter than
    // the others, since Ratios skips unusable rounds.
    entry["rounds"] = {{"values", Numbers(row.values)},
                       {"value_p99s", Numbers(row.valueP99s)},
                       {"anchors", Numbers(row.anchors)},
                       {"anchor_p99s", Numbers(row.anchorP99s)},
                       {"ratios", Numbers(Ratios(row.values, row.anchors))}};
    entry["goal"] = row.goalText;
    entry["goal_value"] = Number(row.goal);
    entry["met"] = row.Verdict();
    entry["spread"] = Number(row.Spread());
    entry["margin"] = Number(row.Margin());
    entry["spread_exceeds_margin"] = row.Unsettled();
    entry["note"] = row.note;
    // These two keys exist only when there is a reason to report, so readers must test for their
    // presence.
    if (!row.failure.empty()) entry["failure"] = row.failure;
    if (!row.unavailable.empty()) entry["unavailable"] = row.unavailable;
    json["rows"].push_back(entry);
  }
  nlohmann::json summary = nlohmann::json::array();
  for (const Distribution& d : distributions) {
    summary.push_back({{"panel", d.panel},
                       {"series", d.series},
                       {"count", d.microseconds.size()},
                       {"p50_us", Number(Quantile(d.microseconds, 0.5))},
                       {"p90_us", Number(Quantile(d.microseconds, 0.9))},
                       {"p99_us", Number(Quantile(d.microseconds, 0.99))},
                       {"max_us", Number(Quantile(d.microseconds, 1.0))}});
  }
  json["distributions"] = summary;
  json["details"] = details;
  return json;
}

// Returns false at the first output file whose stream reports an error, leaving earlier files in
// place. plotNote must point to a string; it is set only when the result is true.
bool Report::Write(const std::filesystem::path& folder, const std::string& name,
                   std::string* plotNote) const {
  std::error_code error;
  // The error is not examined here; if the folder is missing, opening the first file fails and
  // ends the call.
  std::filesystem::create_directories(folder, error);
  const std::filesystem::path base = folder / name;
  {
    std::ofstream out(base.string() + ".json");
    out << Json().dump(2) << "\n";
    if (!out) return false;
  }
  {
    std::ofstream out(base.string() + ".md");
    out << Table();
    if (!out) return false;
  }

  // One data block per distribution: latency and cumulative fraction, at most 2000 points.
  const std::string dataFile = name + "-rtt.dat";
  std::vector<std::string> panels;
  for (const Distribution& d : distributions) {
    // Lists the panels without duplicates, in order of first appearance, which becomes their
    // left-to-right order in the plot.
    if (std::find(panels.begin(), panels.end(), d.panel) == panels.end()) panels.push_back(d.panel);
  }
  {
    std::ofstream out(folder / dataFile);
    for (const Distribution& d : distributions) {
      std::vector<double> sorted = d.microseconds;
      std::sort(sorted.begin(), sorted.end());
      out << "# " << d.panel << ": " << d.series << "\n";
      const size_t step = sorted.size() > 2000 ? sorted.size() / 2000 : 1;
      for (size_t i = 0; i < sorted.size(); i += step) {
        out << sorted[i] << " " << static_cast<double>(i + 1) / sorted.size() << "\n";
      }
      // Stepping can pass over the largest sample, so it is added to end the curve at 1. With
      // 10000 samples the step is 5 and the last point in the loop has fraction 0.9996.
      if (!sorted.empty()) out << sorted.back() << " 1\n";
      // Two blank lines end a gnuplot data block, which is what makes the blocks addressable by
      // index in the script.
      out << "\n\n";
    }
    if (!out) return false;
  }
  const std::string plotFile = name + "-rtt.png";
  {
    std::ofstream out(folder / (name + "-rtt.gp"));
    out << "# Round-trip latency distributions of a velmar-bench run; run with gnuplot in this "
           "folder.\n";
    // Each panel gets 520 pixels, so three make 1560. The minimum of one keeps the size and layout
    // above zero when there are no distributions.
    out << "set terminal pngcairo size " << 520 * std::max<size_t>(panels.size(), 1)
        << ",480 font ',10'\n";
    out << "set output " << Quoted(plotFile) << "\n";
    out << "set multiplot layout 1," << std::max<size_t>(panels.size(), 1)
        << " title 'Synchronous round trip: SDK against raw loopback ping-pong (CDF)'\n";
    out << "set logscale x\nset grid\nset key bottom right\n";
    out << "set xlabel 'round trip (µs)'\nset ylabel 'fraction of round trips'\n";
    out << "set yrange [0:1]\n";
    for (const std::string& panel : panels) {
      out << "set title " << Quoted(panel) << "\nplot ";
      bool first = true;
      // The index runs over all distributions, not just those of this panel, because it must equal
      // the block's position in the data file.
      for (size_t index = 0; index < distributions.size(); ++index) {
        if (distributions[index].panel != panel) continue;
        out << (first ? "" : ", \\\n     ") << Quoted(dataFile) << " index " << index
            << " using 1:2 with lines linewidth 2 title " << Quoted(distributions[index].series);
        first = false;
      }
      out << "\n";
    }
    out << "unset multiplot\n";
    if (!out) return false;
  }
  // Removes a plot left by an earlier run; otherwise the existence check below could take it for a
  // new one.
  std::filesystem::remove(folder / plotFile, error);
  // The script names its data and image files without a folder, so gnuplot has to run inside it.
  const std::string command = "cd \"" + folder.string() + "\" && gnuplot " + name + "-rtt.gp";
  // Drawing is optional: if it fails, only the note changes, and the data and script remain for a
  // later run by hand.
  if (RunShellCommand(command) && std::filesystem::exists(folder / plotFile)) {
    *plotNote = "plot: " + (folder / plotFile).string();
  } else {
    *plotNote = "plot not drawn here (gnuplot missing?): run gnuplot " + name + "-rtt.gp in " +
                folder.string();
  }
  return true;
}

}  // namespace Velmar::Bench
