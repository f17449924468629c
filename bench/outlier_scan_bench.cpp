// Cost of the scan for loci under selection: the whole scan of a
// microsatellite project of 10 samples of 50 diploid individuals in 2
// groups with 100 loci at the default 20,000 simulations (one iteration;
// the per-simulation cost is reported as a counter), and the p-values of
// 10,000 loci against a null of 20,000 simulations, with the simulations of
// the bandwidth found by a pass over all of them or through the sorted index.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config/errors.h"
#include "config/glbobj.h"
#include "config/settings.h"
#include "core/fst_kernel.h"
#include "core/random.h"
#include "driver/project.h"
#include "input/proj_prep.h"
#include "population/popgen.h"

namespace {

namespace fs = std::filesystem;

// Ten samples of 50 individuals, 100 loci; a sample's own allele with
// probability 0.3, otherwise one of eight.
std::string project_text() {
  // The negative argument restarts ran3, and the draws below go on from there with a positive one,
  // so each run writes the same project text.
  long seed = -7;
  ran3(&seed);
  long next = 1;
  std::ostringstream text, structure;
  text << "[Profile]\n Title=\"bench\"\n NbSamples=10\n DataType=MICROSAT\n GenotypicData=1\n GameticPhase=1\n"
       << " LocusSeparator=WHITESPACE\n MissingData='?'\n[Data]\n [[Samples]]\n";
  structure << "[[Structure]]\n StructureName=\"two\"\n NbGroups=2\n";
  for (int s = 0; s < 10; ++s) {
    // Samples 0 to 4 fall in the first group and 5 to 9 in the second: s % 5 opens a brace at 0
    // and 5 and closes it at 4 and 9.
    if (s % 5 == 0) structure << " Group={";
    structure << " \"s" << s << "\"";
    if (s % 5 == 4) structure << " }\n";
    text << " SampleName=\"s" << s << "\"\n SampleSize=50\n SampleData={\n";
    for (int i = 0; i < 50; ++i) {
      for (int copy = 0; copy < 2; ++copy) {
        // An individual takes two lines, one per gene copy; only the first carries the identifier
        // and the count of 1.
        text << (copy == 0 ? "  i" + std::to_string(s) + "_" + std::to_string(i) + " 1" : "      ");
        for (int l = 0; l < 100; ++l) {
          // Sample 2 at locus 5 has (6 + 5) % 8 = 3 as its own allele, written as 106. Alleles 0
          // to 7 become the even numbers 100 to 114.
          const int allele = ran3(&next) < 0.3 ? (s * 3 + l) % 8 : static_cast<int>(ran3(&next) * 8);
          text << " " << 100 + 2 * allele;
        }
        text << "\n";
      }
    }
    text << " }\n";
  }
  return text.str() + structure.str();
}

void BM_ScanOfHundredLoci(benchmark::State& state) {
  // The process id keeps benchmarks running at the same time out of each other's directories.
  const fs::path dir = fs::temp_directory_path() / ("vs_outlier_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir / "res");
  const fs::path path = dir / "p.vlp";
  // The unnamed stream closes at the end of the statement, so the whole text is on disk before the
  // project is read.
  std::ofstream(path) << project_text();
  E.init_log_file(my_string((dir / "log.txt").string().c_str()), false);
  // Keys a settings file leaves out are 0, as in a run.
  std::ofstream(dir / "vel_run.vls") << "TaskNumber=1\nXMLOutput=1\nAllowedLevelOfMissingData=0.05\n";
  for (auto _ : state) {
    // Only the scan itself is timed; reading and preparing the project happen with the clock
    // stopped.
    state.PauseTiming();
    cleaner copies;
    copies.execute(' ', path.string().c_str());
    // Declared after copies and so destroyed before it, which keeps the settings' cleaned_copies
    // pointer valid for the project's whole life.
    auto project = std::make_unique<Project>();
    Project& p = *project;
    settings& s = p.runSettings;
    s.read_settings(my_string((dir / "vel_run.vls").string().c_str()));
    settings::input_file = copies.get_clean_proj();
    s.project_dir = copies.projectDir;
    s.cleaned_copies = &copies;
    p.profile.initialize();
    p.profile.runSettings = &s;
    if (!p.newOpen()) {
      state.SkipWithError("the project could not be read");
      break;
    }
    Samples& samples = *p.samples;
    samples.init_all_pointers(&p.alleleDB);
    samples[0]->make_all_blanks(ProfileSettings::LocusSeparator);
    samples.build_all_vectors(ProfileSettings::LocusSeparator);
    samples.verify_data();
    samples.phen_to_gam(&p.haplotypeList, &p.profile, &s);
    // The loci of each sample, as the per-sample analyses of a run leave them.
    for (int i = 0; i < samples.count(); ++i)
      if (auto* sample = dynamic_cast<PopGenetics*>(samples[i])) sample->numLoci = 100;
    p.gametesBuilt = 1;
    std::ofstream doc(dir / "res" / "p.xml");
    s.result_stream = &doc;
    s.result_dir = my_string(((dir / "res").string() + "/").c_str());
    // These assignments must follow read_settings, so that they replace what the settings file
    // gave.
    s.genotypic_data = 1;
    s.stop_requested = 0;
    s.simulation_mode = false;
    s.gametic_phase = 1;
    s.NumberOfSimsForFDist2 = static_cast<int>(state.range(0));
    s.NumberOfDemesForFDist2 = 100;
    s.NumberOfGroupsForFDist2 = 10;
    s.TargetHetLowBound = 0.0;
    s.TargetHetHighBound = 1.0;
    s.DistanceMethodAMOVA = 0;
    s.ComputeDistanceMatrixAMOVA = 1;
    // Restarting here makes the scan's random numbers independent of any drawn during the
    // preparation.
    long seed = -11;
    ran3(&seed);
    state.ResumeTiming();
    p.detectSelectedLociFromFSTHetComparison(false);
    state.PauseTiming();
    doc.flush();
    if (!fs::exists(dir / "res" / "fdist2_ObsOut.txt")) {
      state.SkipWithError("the scan wrote no p-value");
      break;
    }
    // doc was declared after project and is destroyed first, so the settings let go of its address
    // here.
    s.result_stream = nullptr;
    copies.rm_clean_files();
    // The clock must run again at the end of the body, because the next iteration, or the end of
    // the loop, stops it.
    state.ResumeTiming();
  }
  // Processor time per simulation.
  state.counters["per_simulation"] =
      benchmark::Counter(static_cast<double>(state.range(0)) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  E.CloseLog_file();
  // After an error the directory stays, with its log and inputs, for inspection.
  if (!state.error_occurred()) fs::remove_all(dir);
}
BENCHMARK(BM_ScanOfHundredLoci)->Arg(20000)->Iterations(1)->Unit(benchmark::kSecond);

// Entry j of het and of fst belong to the same simulation, so both must be filled in step.
// Simulated FST rises slightly with heterozygosity (h = 0.4 and a draw of 0.5 give 0.12) and stays
// below 0.2, whereas locus values reach up to 0.4, so some loci lie beyond the whole null.
struct NullOfSimulations {
  MY_TArrayAsVector<double> het{20000, 0};
  MY_TArrayAsVector<double> fst{20000, 0};
  std::vector<double> locusHet, locusFst;
  NullOfSimulations() {
    long seed = -3;
    ran3(&seed);
    long next = 1;
    for (int j = 0; j < 20000; ++j) {
      const double h = ran3(&next) * 0.95;
      het.Add(h);
      fst.Add(0.1 + 0.1 * (ran3(&next) - 0.5) + 0.05 * h);
    }
    for (int l = 0; l < 10000; ++l) {
      locusHet.push_back(ran3(&next) * 0.95);
      locusFst.push_back(ran3(&next) * 0.4);
    }
  }
};

template <bool Indexed>
void BM_PValuesOfTenThousandLoci(benchmark::State& state) {
  const NullOfSimulations null;
  for (auto _ : state) {
    // Built in every timed iteration of both variants, so they differ only in the overload of
    // calcFSTpvalue4 called.
    const HetIndex index(null.het);
    double sum = 0.0;
    for (std::size_t l = 0; l < null.locusHet.size(); ++l) {
      // Fresh locals for each locus: nothing passes through them to the next locus or back into
      // the null.
      double F = null.locusFst[l], q = 0.0;
      if constexpr (Indexed)
        sum += calcFSTpvalue4(F, index, null.fst, 0.025, null.locusHet[l], 0.04, 200, q);
      else
        sum += calcFSTpvalue4(F, null.het, null.fst, 0.025, null.locusHet[l], 0.04, 200, q);
    }
    // Using the sum keeps the compiler from dropping the calls.
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_PValuesOfTenThousandLoci<false>)->Name("BM_PValuesOfTenThousandLoci/pass")->Unit(benchmark::kSecond);
BENCHMARK(BM_PValuesOfTenThousandLoci<true>)->Name("BM_PValuesOfTenThousandLoci/index")->Unit(benchmark::kSecond);

}  // namespace
