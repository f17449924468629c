// Cost of the AMOVA working data: the preparation of an analysis (index
// vector, per-sample counts) and one permutation of gene copies among all
// samples with the redistribution of the counts, on 100 samples of 100 gene copies over 100 distinct haplotypes.
// Last, the locus-by-locus AMOVA of a microsatellite project: 20 loci, 10
// samples of 50 diploid individuals of unknown phase, the individual level
// included, 1,000 permutations per locus, then the average over loci with
// its bootstrap over loci; one iteration is one driver call.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "amova/amova.h"
#include "amova_world.h"
#include "amova/amova_results.h"
#include "config/glbobj.h"
#include "config/settings.h"
#include "core/random.h"
#include "driver/project.h"
#include "input/dmat.h"
#include "input/hapldb.h"
#include "input/proj_prep.h"
#include "population/popbase.h"
#include "population/samples.h"
#include "population/structure.h"

namespace {

using bench::World;

void BM_AmovaPreparation(benchmark::State& state) {
  World w;
  for (auto _ : state) {
    auto a = w.prepared();
    benchmark::DoNotOptimize(a->haplotypeIndexVector.data());
  }
}
BENCHMARK(BM_AmovaPreparation)->Unit(benchmark::kMillisecond);

void BM_AmovaPermutationAmongAllSamples(benchmark::State& state) {
  World w;
  auto a = w.prepared();
  initialize_ran3(4711);
  for (auto _ : state) {
    a->PHAPAG();
    a->distribute_HaplotypeIndexVector();
    benchmark::DoNotOptimize(a->populations[0]->numPresent);
  }
}
BENCHMARK(BM_AmovaPermutationAmongAllSamples)->Unit(benchmark::kMillisecond);

// A whole analysis with its permutation tests (NumPermutationsAMOVA 1000).
void run_design(benchmark::State& state, World& w) {
  w.options.TaskNumber = settings::TASK_AMOVA;
  w.options.PopSpecificFIS = 1;
  w.options.HaplAMOVA = 1;
  initialize_ran3(4711);
  for (auto _ : state) {
    amova_results record;
    Amova a(w.options, &w.structure, &w.samples, &w.matrix, &w.definitions, nullptr, nullptr, 0, 0, &record);
    benchmark::DoNotOptimize(record.pFST);
  }
}

void BM_Amova_1G_P_H(benchmark::State& state) {
  World w;
  run_design(state, w);
}
BENCHMARK(BM_Amova_1G_P_H)->Unit(benchmark::kMillisecond);

void BM_Amova_G_P_H(benchmark::State& state) {
  World w(2, 5, 100, 300, 60, 200);
  run_design(state, w);
}
BENCHMARK(BM_Amova_G_P_H)->Unit(benchmark::kMillisecond);

// Diploid samples of known phase at the individual level: 2 groups of 4
// samples of 50 individuals over 100 haplotypes.
void BM_Amova_G_P_I(benchmark::State& state) {
  World w(2, 4, 100, 100, 20, 0);
  w.samples.profile.GenotypicData = 1;
  w.samples.profile.GameticPhase = 1;
  for (int i = 0; i < w.samples.count(); ++i) {
    Population& p = *w.samples[i];
    for (long e = 0; e < p.haplotypes.count(); ++e) p.geneCopies.Add(new PHaploDef(*p.haplotypes[e]));
  }
  w.options.IncludeIndividualLevel = 1;
  run_design(state, w);
}
BENCHMARK(BM_Amova_G_P_I)->Unit(benchmark::kMillisecond);

namespace fs = std::filesystem;

constexpr int kLoci = 20;
constexpr int kSamples = 10;
constexpr int kIndividuals = 50;

// Allele sizes drawn around a per-sample mean, so that the samples differ.
std::string project_text() {
  std::mt19937 rng(20261214);
  std::ostringstream t;
  t << "[Profile]\n NbSamples=" << kSamples
    << "\n DataType=MICROSAT\n GenotypicData=1\n GameticPhase=0\n LocusSeparator=WHITESPACE\n MissingData='?'\n"
    << "[Data]\n [[Samples]]\n";
  for (int s = 0; s < kSamples; ++s) {
    t << " SampleName=\"s" << s << "\"\n SampleSize=" << kIndividuals << "\n SampleData={\n";
    std::normal_distribution<double> size(100.0 + s % 4, 2.5);
    for (int i = 0; i < kIndividuals; ++i)
      for (int g = 0; g < 2; ++g) {
        t << (g == 0 ? " i" + std::to_string(s) + "_" + std::to_string(i) + " 1" : " ");
        for (int l = 0; l < kLoci; ++l) t << " " << 2 * static_cast<int>(size(rng));
        t << "\n";
      }
    t << " }\n";
  }
  t << "[[Structure]]\n StructureName=\"all\"\n NbGroups=1\n Group={";
  for (int s = 0; s < kSamples; ++s) t << " \"s" << s << "\"";
  t << " }\n";
  return t.str();
}

// The project read and prepared as a run has it before the structure tasks.
struct ReadProject {
  fs::path dir = fs::temp_directory_path() / ("locus_amova_bench_" + std::to_string(::getpid()));
  cleaner copies;
  Project p;

  // The run writes its side files (missing data per locus) where it stands.
  fs::path caller = fs::current_path();

  ReadProject() {
    fs::create_directories(dir);
    fs::current_path(dir);
    const fs::path file = dir / "bench.vlp";
    std::ofstream(file) << project_text();
    ProfileSettings::DataType = STANDARD;
    ProfileSettings::LocusSeparator = '\0';
    initialize_velmora_global_objects();
    copies.execute(' ', file.c_str());
    settings::input_file = copies.get_clean_proj();
    p.runSettings.project_dir = copies.projectDir;
    p.runSettings.cleaned_copies = &copies;
    p.profile.initialize();
    p.profile.runSettings = &p.runSettings;
    if (!p.newOpen()) throw std::runtime_error("bench project not read");
    Samples& samples = *p.samples;
    samples.init_all_pointers(&p.alleleDB);
    samples[0]->make_all_blanks(ProfileSettings::LocusSeparator);
    samples.build_all_vectors(ProfileSettings::LocusSeparator);
    if (!samples.verify_data()) throw std::runtime_error("bench data refused");
    samples.phen_to_gam(&p.haplotypeList, &p.profile, &p.runSettings);
    p.build_all_vectors(p.alleleDB);
    p.gametesBuilt = 1;
    settings& s = p.runSettings;
    s.result_stream = nullptr;
    s.TaskNumber = settings::TASK_AMOVA;
    s.LocByLocAMOVA = 1;
    s.HaplAMOVA = 0;
    s.ComputeConventionalFST = 0;
    s.ComputeDistanceMatrixAMOVA = 1;
    s.DistanceMethodAMOVA = 0;
    s.IncludeIndividualLevel = 1;
    s.NumPermutationsAMOVA = 1000;
    s.KeepNullDistrib = 0;
    s.AllowedLevelOfMissingData = 0.05;
    s.simulation_mode = false;
    if (!p.calc_dist_matrix(0, 0.0)) throw std::runtime_error("bench matrix not computed");
  }
  ~ReadProject() {
    copies.rm_clean_files();
    std::error_code back;
    fs::current_path(caller, back);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

void BM_LocusByLocusAmova(benchmark::State& state) {
  ReadProject read;
  initialize_ran3(-4711);
  for (auto _ : state) {
    std::ostringstream document;
    read.p.LocusByLocusAMOVA(document);
    benchmark::DoNotOptimize(document.str().size());
    state.counters["averaged"] = document.str().find("(average over 20 loci)") != std::string::npos;
  }
  state.counters["loci"] = kLoci;
}
BENCHMARK(BM_LocusByLocusAmova)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
