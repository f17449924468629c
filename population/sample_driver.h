// The frame that the per-sample analysis drivers of every data type share
// (DNA, RFLP, microsatellite, standard): the entry and the sample banner,
// the steps a task is made of, the data check and site census that run at
// most once per call, the result-document and batch-line helpers, and the
// coalescent simulations that give Tajima's D and Fu's Fs their p-values.
//
// A driver builds one SampleDriver per call of its test_methods and runs its
// tasks in their fixed order through it:
//
//   SampleDriver d(*this, options);
//   d.begin();
//   if (d.selected(settings::TASK_...)) {
//     d.log("\tComputing ...\n");
//     if (!d.progress("Computing ...")) return;   // stop flag set
//     d.start_clock();
//     d.banner("Title", 31);
//     d.cite(RefKeys::...);
//     d.prepare_once();                           // check and census
//     ... computation, d.result() << ..., batch lines ...
//     d.log_done_timed();
//   }
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>

#include "config/glbobj.h"
#include "stats/neutral_sims.h"
#include "simulation/genealogy/mutation.h"

class PopGenetics;
class settings;

class SampleDriver {
public:
  // The sample under analysis and the run's settings, both kept by reference.
  SampleDriver(PopGenetics& sample, settings& options);
  SampleDriver(const SampleDriver&) = delete;
  SampleDriver& operator=(const SampleDriver&) = delete;

  // Entry: the sample's recessive flag from RecessiveAllelesEM; then, when
  // a within-sample task is selected (TaskNumber AND 0x41ff) and sample
  // headers are on, the sample's anchor and navigation entry (kind "group"
  // for a sample of the project, "samp" for a pooled group) and its banner.
  void begin();

  // ---- what is asked for, and of what data

  // Some bit of `bits` is set in TaskNumber.
  bool selected(long bits) const;
  // Haplotypic data or known gametic phase, by the sample's profile / by
  // the settings' copies of it.
  bool phase_known_in_profile() const;
  bool phase_known_in_settings() const;
  // The sample's recessive flag (set by begin()).
  bool recessive() const;

  // ---- the steps of a task

  // (a) Text on the log.
  void log(std::string_view text) const;
  // (b) The task text into settings::message and the progress hook; false
  // when the stop flag is then set (the driver returns at once).
  bool progress(const char* taskText);
  // The stop flag alone.
  bool stop_requested() const;
  // (c) The task's start time; elapsed whole milliseconds of processor time.
  void start_clock();
  long elapsed_ms() const;
  // (d) The section banner: a bar of `bar` '=', "== <title> : (<sample>)",
  // the bar again and an empty line. No anchor.
  void banner(std::string_view title, int bar);
  // (e) The method's citations, one alone in the single form, several as
  // first, middle ones and last.
  void cite(std::span<const char* const> keys);
  // (h) "\tdone ! (<ms> ms)\n" counted from the latest start_clock, or the
  // untimed "\tdone !" and a line end.
  void log_done_timed() const;
  void log_done() const;
  // The refusal of a task that genotypes of unknown phase do not allow:
  // the first line naming the task, then the common lines. No banner.
  void refuse_unknown_phase(std::string_view firstLine);

  // The opening most tasks share: selection, refusal, banner, citations,
  // task text and progress call, in this order.
  struct TaskHead {
    long bit = 0;                              // the task's bit of TaskNumber
    const char* refusal = nullptr;             // first refusal line, for tasks that need haplotypes
    std::string_view title;                    // of the banner
    int bar = 0;                               // '=' of the banner
    std::span<const char* const> citations;
    const char* text = "";                     // task text
  };
  enum class TaskStart { skipped, stopped, started };
  // skipped when the bit is not set, or when the task has a refusal and the
  // sample holds genotypes of unknown phase (the refusal is then written);
  // stopped when the stop flag is set after the progress call; else started.
  TaskStart open_task(const TaskHead& head);

  // ---- preparations run at most once per call

  // The data check (check_data).
  void check_once();
  // The site census (evaluate_polymorphism); the task's clock restarts just
  // before it runs.
  void census_once();
  // Both, the check first.
  void prepare_once();

  // ---- streams

  // The result document; a sink that drops everything while none is open.
  std::ostream& result();
  // The batch stream of a switch when the switch is on and the file open.
  static std::ostream* batch(int on, const BatchStream& stream);
  // The head of a batch line: the project path and the sample name, each
  // between double quotes and followed by a tab.
  void batch_prefix(std::ostream& os) const;

  // ---- coalescent simulations of the neutrality tests

  // One replicate's contribution to a null distribution.
  struct Replicate {
    double statistic = 0.0;
    double theta = 0.0;
    double companion = 0.0;
  };
  // Reads a replicate from what its sample shows; nothing leaves the
  // replicate out.
  using ReplicateMeasure = std::function<std::optional<Replicate>(const TipDiversity&)>;

  struct Simulation {
    int replicates = 0;    // replicates asked for (NumSimulFuTest)
    double theta = 0.0;    // per unit of branch length: half the sample's theta
    int sites = 0;         // sites of each simulated sequence
    Mut_Type model = FOUR_STATES;
    StateDifferenceWeights weights;  // of the pairwise differences
    double observed = 0.0;           // the observed statistic
    bool stopTestBeforeLoop = false;
    bool stopTestEachReplicate = false;
  };
  enum class SimulationEnd { completed, stopped, theta_not_finite, no_genealogy };

  // Simulates samples of the sample's size like the observed one on the
  // sample's own genealogy (allocated for the sample first): a
  // constant-size genealogy with a mutation pass per replicate, each read
  // through `measure` into `tally`. A replicate whose simulation fails, or
  // whose tips hold no states, is left out, as is one that `measure`
  // declines. Every 50th replicate adds one unit of work, calls the
  // progress hook and tests the stop flag. A theta that is not finite (or
  // the infinite sentinel) simulates nothing, as does a genealogy that cannot
  // be held (logged, ERROR 0). The per-site hit counts are
  // emptied at the end.
  SimulationEnd simulate_null_distribution(const Simulation& sim, const ReplicateMeasure& measure,
                                           NullDistribution& tally);

  PopGenetics& sample;
  settings& options;

private:
  std::ostream sink_{nullptr};
  long start_ = 0;
  bool checked_ = false;
  bool censused_ = false;
};

