/*
 * Carries out the steps that analysis tasks have in common for one sample: deciding whether a task
 * runs, writing its heading, preparing the data once, and logging its time. The two flags that
 * limit the check and the census to one run belong to the object, so a new object prepares the
 * sample again. Output goes to the result stream or, without one, to a sink. The simulations work
 * on the sample's own tree and replace the genealogy it held.
 */
#include "population/sample_driver.h"

#include <cmath>
#include <string>
#include <vector>

#include "config/escape.h"
#include "config/references.h"
#include "config/settings.h"
#include "core/public.h"
#include "core/report.h"
#include "stats/ewens.h"
#include "population/popgen.h"
#include "stats/sentinels.h"

namespace {

constexpr int kSampleBar = 79;
constexpr int kProgressEvery = 50;

}  // namespace

SampleDriver::SampleDriver(PopGenetics& s, settings& o) : sample(s), options(o) {}

void SampleDriver::begin() {
  // Set before the early return, because recessive() must give the right answer even when no
  // header is written.
  sample.recessive = options.RecessiveAllelesEM;
  if (!selected(settings::TASKS_WITHIN_SAMPLE) || !options.sample_header_flag) return;
  sample.print_population_anchor(2, options, sample.isPooledGroup ? "samp" : "group");
  const std::string bar(kSampleBar, '=');
  // The name is escaped because the result document is markup, where a character such as < would
  // be read as a tag.
  result() << "\n" << bar << "\n" << "== Sample : \t" << esc::xml_text(sample.name.view()) << "\n" << bar << "\n\n";
}

// One common bit is enough: a mask of 6 is selected when TaskNumber is 4.
bool SampleDriver::selected(long bits) const { return (options.TaskNumber & bits) != 0; }

bool SampleDriver::phase_known_in_profile() const {
  return sample.profile.GenotypicData == 0 || sample.profile.GameticPhase != 0;
}

bool SampleDriver::phase_known_in_settings() const {
  return options.genotypic_data == 0 || options.gametic_phase != 0;
}

bool SampleDriver::recessive() const { return sample.recessive != 0; }

void SampleDriver::log(std::string_view text) const {
  if (_AOS_) *_AOS_ << text;
}

bool SampleDriver::progress(const char* taskText) {
  // The text must be stored before the hook is called. The flag is read afterwards, so a stop
  // raised during the hook is noticed at once.
  settings::message = taskText;
  settings::print_message();
  return !stop_requested();
}

bool SampleDriver::stop_requested() const { return options.stop_requested != 0; }

void SampleDriver::start_clock() { start_ = get_sys_clock(); }

// Without the leading :: the name would find this member, which takes no argument.
long SampleDriver::elapsed_ms() const { return ::elapsed_ms(start_); }

void SampleDriver::banner(std::string_view title, int bar) {
  // Built whole and written at once.
  const std::size_t width = static_cast<std::size_t>(bar > 0 ? bar : 0);
  std::string text;
  // The fixed pieces add up to 13 characters, within the 16 allowed. Escaping can lengthen the
  // name, in which case the string simply grows.
  text.reserve(2 * width + title.size() + sample.name.view().size() + 16);
  text += '\n';
  text.append(width, '=');
  text += "\n== ";
  text += title;
  text += " : (";
  esc::append_xml_text(text, sample.name.view());
  text += ")\n";
  text.append(width, '=');
  text += "\n\n";
  result() << text;
}

void SampleDriver::cite(std::span<const char* const> keys) { write_references(result(), keys); }

void SampleDriver::log_done_timed() const {
  if (_AOS_) *_AOS_ << "\tdone ! (" << elapsed_ms() << " ms)\n";
}

void SampleDriver::log_done() const {
  if (_AOS_) *_AOS_ << "\tdone !" << std::endl;
}

void SampleDriver::refuse_unknown_phase(std::string_view firstLine) {
  result() << firstLine << "in case of genotypic data with unknown gametic phase\n\n"
           << "We hope to change it in a future release...\n"
           << std::endl;
}

// A refused task leaves only the refusal text, without a banner. A stopped one has its banner and
// citations in the document already.
SampleDriver::TaskStart SampleDriver::open_task(const TaskHead& head) {
  if (!selected(head.bit)) return TaskStart::skipped;
  if (head.refusal && !phase_known_in_profile()) {
    refuse_unknown_phase(head.refusal);
    return TaskStart::skipped;
  }
  banner(head.title, head.bar);
  cite(head.citations);
  return progress(head.text) ? TaskStart::started : TaskStart::stopped;
}

void SampleDriver::check_once() {
  if (checked_) return;
  // Marked before the call, and the result is not looked at, so a check that fails is not repeated
  // either.
  checked_ = true;
  sample.check_data();
}

void SampleDriver::census_once() {
  // When the census is already done the clock is left alone, so a later task has to call
  // start_clock() itself to time its own work.
  if (censused_) return;
  censused_ = true;
  start_clock();
  sample.evaluate_polymorphism(options);
}

void SampleDriver::prepare_once() {
  check_once();
  census_once();
}

std::ostream& SampleDriver::result() {
  if (options.result_stream) return *options.result_stream;
  // The sink has no buffer, so writes to it fail quietly and callers need no test for an open
  // document.
  return sink_;
}

std::ostream* SampleDriver::batch(int on, const BatchStream& stream) { return on && stream ? stream.get() : nullptr; }

void SampleDriver::batch_prefix(std::ostream& os) const {
  ewens::put_batch_prefix(os, sample.name);
}

SampleDriver::SimulationEnd SampleDriver::simulate_null_distribution(const Simulation& sim,
                                                                     const ReplicateMeasure& measure,
                                                                     NullDistribution& tally) {
  if (!std::isfinite(sim.theta) || std::fabs(sim.theta) >= infinite_theta) return SimulationEnd::theta_not_finite;
  const int n = static_cast<int>(sample.sampleSize);
  TTree& tree = sample.tree;
  // The hit counts of the passes belong to this series only.
  struct HitsCleared {
    TTree& tree;
    // Runs on every return below, a stop included. The tree is held by reference, so whether it
    // has nodes is judged at the end and not before the allocation.
    ~HitsCleared() {
      if (tree.holds_nodes()) TNode::clear_hits();
    }
  } clearAtEnd{tree};

  if (sim.replicates >= 1 && sim.stopTestBeforeLoop && stop_requested()) return SimulationEnd::stopped;
  // Zero replicates allocate nothing, skip the loop and count as completed.
  if (sim.replicates >= 1 && !allocate_genealogy(tree, n, "SampleDriver::simulate_null_distribution()"))
    return SimulationEnd::no_genealogy;
  std::vector<int> sites;
  std::vector<int> rows;
  for (int i = 1; i <= sim.replicates; ++i) {
    // A failed replicate is not drawn again, so the tally can hold fewer entries than were asked
    // for.
    if (sample.simulate_sample(sim.theta, sim.sites, sim.model, 0.0, 1.0, 1.0, 0.33)) {
      // Tips without states (a failed pass) cannot be read.
      bool readable = tree.pool_fits() && tree.numTips == n;
      // The flag is tested first, so no node is touched when the pool does not fit, and the first
      // unreadable tip ends the scan.
      for (int t = 0; readable && t < n; ++t)
        readable = tree.nodes[t].has_sequence() && tree.nodes[t].sequence_length() == sim.sites;
      if (readable) {
        const int varying = tree.varying_tip_states(0, n, sites, rows);
        const std::optional<Replicate> r = measure(tip_diversity(n, varying, rows, sim.weights));
        if (r) tally.add(r->statistic, sim.observed, r->theta, r->companion);
      }
    }
    // Only full blocks count as work: 120 replicates add 2 units, at 50 and at 100.
    if (i % kProgressEvery == 0) {
      settings::global_work_done += 1.0;
      settings::print_message();
      if (stop_requested()) return SimulationEnd::stopped;
    }
    if (sim.stopTestEachReplicate && stop_requested()) return SimulationEnd::stopped;
  }
  return SimulationEnd::completed;
}
