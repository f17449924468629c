// The three expansion fits against least-squares minima found independently,
// on observed distributions where searches that depend on their starts miss
// them: the same answer under every seed of the run's stream, the two-size
// spatial fit not above the one-size fit on these samples (it can be, by
// the margin within which a simpler description is reported), and one rule
// where the SSD does not tell a parameter.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/random.h"
#include "simulation/expansion/expdem.h"
#include "simulation/expansion/spatialexp.h"
#include "simulation/expansion/sudden_model.h"
#include "support/expansion_support.h"
#include "support/log_fixture.h"
#include "support/mismatch_double.h"
#include "support/replicate_refit.h"

namespace {

using vs_test::MismatchDouble;
namespace fs = std::filesystem;

// Counts of a line "label<TAB>counts" of a fixture of distributions.
std::vector<int> fixture_counts(const std::string& label, const char* file = "wide_mismatch.txt") {
  std::ifstream in(std::string(VS_TEST_DATA_DIR) + "/expansion/" + file);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(label + "\t", 0) == 0) {
      std::istringstream counts(line.substr(label.size() + 1));
      std::vector<int> c;
      for (int v; counts >> v;) c.push_back(v);
      return c;
    }
  ADD_FAILURE() << "no line " << label;
  return {};
}

class ExpansionMinima : public vs_test::LogFixture {
protected:
  void SetUp() override {
    LogFixture::SetUp();
    home_ = fs::current_path();
    fs::current_path(dir_);  // the spatial fits make glob_res.xl here
  }
  void TearDown() override {
    fs::current_path(home_);
    LogFixture::TearDown();
  }

  // What the three fits of one distribution print and end at.
  struct AllFits {
    std::string text;
    double sudden = 0, oneSize = 0, twoSizes = 0;
    ann_missmatch* suddenFit = nullptr;
  };

  // The fits as a run makes them with the setting 2 (two sizes, then one),
  // the run's stream started from `seed`.
  static AllFits fit_all(const std::vector<int>& counts, long seed) {
    ran3(&seed);
    MismatchDouble sample;
    sample.set_counts(counts);
    AllFits f;
    std::ostringstream out;
    ann_missmatch sudden(&sample, nullptr);
    sudden.init_data(0, 0, 0, 1.0);
    sudden.solve_least_square_rh(out);
    f.sudden = sudden.observedSsd;
    mismatchSpatialExpansion spatial(&sample, nullptr);
    spatial.init_data(0, 0, 0, 0, 1.0);
    spatial.solve_least_square_spatial_expansion_4_par(out);
    f.twoSizes = spatial.observedSsd;
    spatial.solve_least_square_spatial_expansion_3_par(out);
    f.oneSize = spatial.observedSsd;
    // The one-size fit alone, as the setting 3 makes it, prints the same.
    mismatchSpatialExpansion alone(&sample, nullptr);
    alone.init_data(0, 0, 0, 0, 1.0);
    std::ostringstream three;
    alone.solve_least_square_spatial_expansion_3_par(three);
    const std::string both = out.str();
    EXPECT_NE(both.find(three.str()), std::string::npos) << three.str();
    f.text = both;
    return f;
  }

  fs::path home_;
};

// Least-squares minima of the three models with every parameter in
// [1e-7, 99999], from scipy 1.10.1 and numpy 1.24, run once: the SSD of the
// models' formulas term by term (log factorials from gammaln, np.convolve of
// the weights and the shares), the sudden model with θ0 > θ1 taken as
// constant size, the two-size model with θ0 free of θ1; in log coordinates
//   least_squares(res, u0, bounds=(log 1e-7, log 99999), method='trf',
//                 ftol=1e-15, xtol=1e-15, gtol=1e-15, max_nfev=800)
// from the 20 lowest mutually distant of 1024 Sobol points and a grid of 12
// values per parameter at the scale of the mean, and from 10 of them at
// random; the best end polished by L-BFGS-B (ftol 1e-16) and least_squares
// again; for the wide samples four such runs of 60 starts each. Each SSD
// agrees with the formula in 40-digit mpmath at its point to every digit
// given. The starts missed the lowest sudden and two-size minima of wide-b
// (they ended at 0.0065012 and 0.0064864), which least_squares reaches from
// θ0 1e-4, θ1 200, (M 1e-7,) τ 200, near the far mode of the distribution.
struct ThreeMinima {
  const char* label;
  std::vector<int> counts;  // empty: from the fixture
  double sudden, oneSize, twoSizes;
  const char* fixture = "wide_mismatch.txt";
};

TEST_F(ExpansionMinima, EveryFitEndsAtItsMinimumWhateverTheSeed) {
  const ThreeMinima cases[] = {
      // Searches that depend on their starts stopped on the ridge of constant
      // size (the first and third), with θ1 at its cap, or with the two-size
      // fit above the one-size fit (the fifth and sixth).
      {"a", {316, 137, 35, 155, 80, 16, 2}, 3.115178940227e-02, 1.854367874536e-02, 1.811267855758e-02},
      {"b",
       {9, 17, 10, 15, 6, 6, 16, 14, 4, 0, 0, 0, 0, 0, 0, 2, 5, 5, 4, 9, 15, 12, 4},
       2.542110145844e-02, 2.499692649152e-02, 2.107519628942e-02},
      {"c", {200, 104, 6, 20, 85, 20}, 4.020955010620e-02, 2.829326109850e-02, 2.782723759635e-02},
      {"d",
       {97, 126, 63, 28, 48, 42, 54, 34, 10, 14, 24, 43, 52, 23, 6, 2},
       1.236146917766e-02, 1.179031582500e-02, 1.096341937416e-02},
      {"e", {142, 114, 2, 17, 7, 32, 30, 7}, 3.422369718006e-02, 3.078297705597e-02, 3.046591577139e-02},
      {"f",
       {65, 52, 79, 16, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 60, 10, 23, 2, 2},
       6.420399003827e-02, 5.249526320340e-02, 5.125737163391e-02},
      // Three fits equal to the fifth digit, the two-size one at the cap of
      // θ1 and M.
      {"g", {33, 76, 99, 85, 51, 25, 13, 17, 14, 16, 4, 2}, 2.675835969012e-03, 2.675841077438e-03,
       2.675795280047e-03},
      // Coalescent samples: 20 copies after a sudden expansion, 21 of two
      // groups, and two wide samples of 40 and 56 copies.
      {"h",
       {9, 13, 12, 13, 4, 16, 19, 9, 2, 0, 0, 0, 0, 0, 0, 0, 0, 15, 23, 15, 3},
       4.425399168578e-02, 4.601246164605e-02, 4.024482450857e-02},
      {"i", {132, 198, 69, 0, 0, 0, 0, 0, 72, 108, 16}, 7.330512131213e-02, 6.813282408342e-02, 6.629838608777e-02},
      {"wide-a", {}, 5.592597607736e-03, 6.360667926647e-03, 5.583432749693e-03},
      {"wide-b", {}, 6.130521321390e-03, 7.176687787264e-03, 6.130521377554e-03},
      // Minima that lie between the points of a coarse screen: τ 0.147 with
      // θ1 at its cap (a sample of two peaks, RFLP), θ0 at its floor, M at
      // its cap, θ0 above θ1 in the two-size fit (a range expansion), three
      // clades, and a constant size whose one-size minimum has M 1.76.
      // least_squares as above (θ0 = min(θ0, θ1) in the sudden model) from
      // the 8 lowest mutually distant of 768 Sobol points, 3 of them at
      // random and a point known to reach the minimum, then once more from
      // the point each fit here ended at, the SSD of the formula evaluated
      // by scipy; the lower of the two (the second went below the first for
      // the sudden fit of three-clades and range-expansion and the
      // two-size fit of sudden-b).
      {"two-peaks-rflp", {}, 6.042000889812e-02, 3.183531462917e-02, 3.117079106396e-02, "hidden_basins.txt"},
      {"sudden-b", {}, 4.884698549707e-02, 4.002614151515e-02, 3.984376854440e-02, "hidden_basins.txt"},
      {"three-clades", {}, 1.482393804606e-01, 1.365523406372e-01, 1.365523406372e-01, "hidden_basins.txt"},
      {"constant-rflp", {}, 2.246064016452e-02, 2.246110374232e-02, 2.246060720964e-02, "hidden_basins.txt"},
      {"constant-size", {}, 5.267950498566e-02, 5.314570990133e-02, 4.300168613725e-02, "hidden_basins.txt"},
      {"range-expansion", {}, 4.688525511744e-02, 3.459686393125e-02, 3.346364511908e-02, "hidden_basins.txt"},
      // Minima next to another basin, closer to it than the steps of the
      // screen (the one-size fits of two peaks and of a wide sample, the
      // two-size fit of three clades): least_squares in log coordinates
      // (trf, ftol = xtol = gtol 1e-15, at most 250 evaluations) from the 8
      // lowest mutually distant of 768 Sobol points and 3 of them at random.
      {"two-peaks-near", {}, 1.744138346752e-02, 2.083406073182e-02, 1.337629869447e-02, "hidden_basins.txt"},
      {"wide-near", {}, 9.522315306478e-03, 1.092989242024e-02, 9.107018478641e-03, "hidden_basins.txt"},
      {"three-clades-near", {}, 4.252135118409e-02, 3.858758539337e-02, 3.832471508501e-02, "hidden_basins.txt"},
      // Sudden fits of wide samples whose minimum lies in a valley of τ
      // narrower than a step of factor 1.4 (τ about 209, θ0 near its floor):
      // the same scipy fits from Sobol points; the sudden minimum of
      // wide-narrow-tau from least_squares (trf, ftol = xtol = gtol 1e-15)
      // started at θ0 9.14415e-05, θ1 528.13, τ 209.252, its two-size
      // minimum the same from θ0 4.09788e-05, θ1 40.3464, M 1.43132, τ 207.642.
      {"wide-floor", {}, 2.530515335273e-02, 2.587208039803e-02, 2.513348706691e-02, "hidden_basins.txt"},
      {"wide-narrow-tau", {}, 1.833580618109e-02, 1.554057734342e-02, 1.253160829888e-02, "hidden_basins.txt"},
      // Minima in a basin beside an end other than the lowest (the one-size
      // fits of a wide flat sample and of a constant size, the two-size fit
      // of a sample of 10 with θ0 near its floor): the same scipy fits from
      // Sobol points, then least_squares (trf, ftol = xtol = gtol 1e-15) in
      // log coordinates from the end this program reached, the lower kept:
      // wide-flat-ridge one size from θ 308.679, τ 1.9078, M 123.914, two
      // sizes from θ0 184.407, θ1 433.553, M 1e-7, τ 222.01; constant-ridge
      // one size from θ 5.36543, τ 3.98777, M 20.9068; small-floor two sizes
      // from θ0 5.8673e-07, θ1 7.40226, M 12.1009, τ 6.21962.
      {"wide-flat-ridge", {}, 1.191898936206e-03, 1.341229401623e-03, 1.191898938778e-03, "hidden_basins.txt"},
      {"constant-ridge", {}, 4.189434760602e-02, 4.191529306666e-02, 3.224199884827e-02, "hidden_basins.txt"},
      {"small-floor", {}, 1.043253540851e-01, 1.037785009960e-01, 1.034804052580e-01, "hidden_basins.txt"},
      // A wide coalescent sample whose one-size fit has two basins along M
      // (M 5.27 and 141, the first lower by 0.5 %) with a barrier 1 % above
      // them: scipy 1.10.1 least_squares (trf, ftol = xtol = gtol 1e-15) in
      // log coordinates from the 14 lowest mutually distant of 2048 Sobol
      // points, a grid at the scale of the mean and 4 points at random, the
      // best end polished twice with jac='3-point'.
      {"wide-two-basins-m", {}, 2.763613463325098e-02, 2.927992521331830e-02, 2.657346281834783e-02,
       "hidden_basins.txt"},
      // A wide coalescent sample whose two-size minimum has θ0 8.46, below
      // the one-size fit's θ 48.1 and off its floor: along θ0 a barrier
      // near θ0 3, 0.3 % above the valley that runs on to θ0 at its floor
      // (SSD 0.27 % above the minimum), where the fit stopped. The sample
      // s441-61 of `tools/expansion-reference samples 441 100`, its minima
      // from `tools/expansion-reference minima` (scipy 1.10.1 least_squares,
      // trf, ftol = xtol = gtol 1e-15, in log coordinates from the 14 lowest
      // mutually distant of 2048 Sobol points (4096 for two sizes), a grid
      // at the scale of the mean and 4 points at random, the best end
      // polished twice with jac='3-point'): two sizes at θ0 8.46087, θ1
      // 68.1666, M 1.15603, τ 87.4979.
      {"wide-interior-theta0", {}, 7.500528406128770e-03, 8.524588524305595e-03, 6.819847599520731e-03,
       "hidden_basins.txt"},
      // Wide coalescent samples whose sudden minimum only a diagonal hop from
      // the lowest end reaches (with hops along the axes alone the fit ended
      // 0.50 % and 0.094 % above it): s55501-406 of `tools/expansion-reference
      // samples 55501 3000 wide` and s8181-40 of `samples 8181 1200`. Each
      // minimum from scipy 1.10.1 least_squares (trf, ftol = xtol = gtol
      // 1e-15, 2-point then 3-point Jacobian) in log coordinates from the
      // point each fit here ended at: sudden at θ0 1.43e-05, θ1 129.772,
      // τ 213.860 and at θ0 34.3323, θ1 100.798, τ 35.9443 (the scipy fits
      // from Sobol points end higher, 5.1243e-03 and 8.6585e-03).
      {"wide-diagonal-hop", {}, 5.098742049364529e-03, 5.431714804784715e-03, 5.074466252871743e-03,
       "hidden_basins.txt"},
      {"wide-diagonal-hop-b", {}, 8.560404066810270e-03, 8.546769609799710e-03, 8.463314180792011e-03,
       "hidden_basins.txt"},
      // A sample of 10 copies in three clades whose two-size minimum (θ0
      // 7.0002, θ1 at its floor, M 1.9052, τ 2.7991) lies between two steps
      // of a screen in factors of 10 of M, at 1 and 10; the fit ended 3.8 %
      // above it (θ0 at its floor, θ1 0.1675, M 1.653, τ 11.958). Minima from
      // `tools/expansion-reference minima` (scipy 1.10.1, as above).
      {"two-size-narrow-m", {16, 1, 0, 0, 12, 0, 0, 0, 0, 0, 6, 6, 2, 2}, 1.419974598158752e-01,
       8.470195687201255e-02, 8.159338932775907e-02},
      // Declines, the past larger than the present (tests/data/expansion/
      // declines.txt; seven multinomial draws of 1,225 to 19,900 pairs from
      // the two-size curve with θ0 3-50 above θ1 0.2-3, M 1e-7 to 0.3, τ
      // 0.3-8, two aimed at the stops of a search), where fits ended up to
      // 908 % above these minima: the one-size minimum of x8080-1384 lies at
      // τ 14.6, not at its cap, that of x8080-177 at θ 0.881, M 0.138, τ
      // 0.804, not at constant size, and the two-size minima of x8080-956,
      // x8080-1368, x8080-1428 and syn7070-8 at M's floor with θ0 above θ1.
      // Minima from `tools/expansion-reference minima` (scipy 1.10.1
      // least_squares, trf, ftol = xtol = gtol 1e-15, in log coordinates from
      // the 40 lowest mutually distant of 2048 Sobol points (4096 for two
      // sizes), a grid at the scale of the mean and 8 points at random, the
      // best end polished twice with jac='3-point'), then least_squares (2-
      // and 3-point Jacobians, the same tolerances) from the point each fit
      // here ended at, the lower kept: the latter is lower by 27 % and 30 %
      // for the one-size fits of x8080-1368 (θ 0.243859, M 0.0161911, τ
      // 5.42155) and x8080-956 (θ 0.330838, M 0.00613958, τ 7.0783), by
      // less than 1e-13 of the sum elsewhere.
      {"x8080-6", {}, 9.008076457422291e-06, 7.450399226731074e-07, 3.469050638839359e-07, "declines.txt"},
      {"x8080-592", {}, 4.566278803769867e-04, 3.129114803197707e-04, 2.420598334290639e-04, "declines.txt"},
      {"x8080-956", {}, 2.264857016397575e-05, 8.525113478807452e-06, 5.118383013677970e-06, "declines.txt"},
      {"x8080-1368", {}, 1.856546867854058e-04, 8.359986230421188e-05, 7.725842442774752e-05, "declines.txt"},
      {"x8080-1384", {}, 7.755732233039315e-04, 1.675893138713834e-04, 2.591657906376604e-05, "declines.txt"},
      {"x8080-1428", {}, 7.854421279991698e-05, 4.276628100031440e-05, 1.376573337031476e-05, "declines.txt"},
      {"syn7070-8", {}, 1.836265506599738e-04, 5.078002033183786e-05, 1.955531825385284e-05, "declines.txt"},
      {"syn7070-65", {}, 2.776158273446914e-05, 2.063680905657708e-05, 1.869812568456585e-05, "declines.txt"},
      {"x8080-177", {}, 4.285963345480579e-06, 3.073911871145161e-06, 2.329560471027338e-06, "declines.txt"},
      // Declines whose one-size minimum lies at τ 19.7 and 18.2 in the valley
      // of the fitted θ, the fit having ended beyond the last class (τ 159
      // and 138, 55 % and 51 % above), and one whose two-size minimum (θ0
      // 24.76, θ1 0.6298, M 0.5778, τ 4.976) lies off M's floor, where the
      // fit ended 1.5 % above it: s92301-112 of `tools/expansion-reference
      // samples 92301 200 late`, s92001-249 and s92001-644 of `samples 92001
      // 1600 decline`, minima from `tools/expansion-reference minima` as
      // above (one size at θ 2.76969, M 0.0449539, τ 19.6698 and θ 2.75905,
      // M 0.0545855, τ 18.2384).
      {"s92301-112", {}, 3.590247658456169e-04, 1.350877530839769e-04, 1.920406755099742e-05, "declines.txt"},
      {"s92001-249", {}, 5.237375447979846e-04, 2.123964033063027e-04, 5.613978099033282e-05, "declines.txt"},
      {"s92001-644", {}, 2.972031302818261e-02, 3.177651847696367e-03, 8.132761759085835e-04, "declines.txt"},
      // A decline whose two-size minimum (θ0 53.17, θ1 0.3915, M at its floor,
      // τ 1.712) no screen's point showed: θ1 lies between the steps of every
      // screen, the fits of sizes with and without migration ended at the
      // growth from θ0 0.364 to the cap, 26 % above. s93001-95 of
      // `tools/expansion-reference samples 93001 300 decline`, minima from
      // `tools/expansion-reference minima` as above.
      {"s93001-95", {}, 7.837175141619379e-05, 7.837184434174257e-05, 6.207000359444943e-05, "declines.txt"},
      // Two-size minima with M between the screen's 0.1 and 1 and τ of a few
      // units, beside an end at M's floor and small τ that fits worse
      // (tests/data/expansion/declines_between_m.txt): a mixture of two
      // two-size curves alike but for τ (s777002-581, `tools/expansion-
      // reference samples 777002 800 late,twin,ridge,late`), where the fit
      // ended 13.4 % above at θ0 24.96, θ1 0.985, M 1e-7, τ 0.674; and a
      // decline (s777001-876, `samples 777001 1200 decline`), 1.57 % above at
      // θ0 25.64, θ1 0.340, M 1e-7, τ 0.308; another (s777003-1328, `samples
      // 777003 2000 decline`), 11.8 % above at θ0 26.33, θ1 0.747, M 1e-7, τ
      // 0.533. Minima from `tools/expansion-reference minima` (scipy 1.10.1,
      // numpy 1.24.2, as above): two sizes at θ0 20.0483, θ1 0.767485, M
      // 0.833052, τ 4.88138; at θ0 25.0995, θ1 0.257744, M 0.617772, τ 2.02411;
      // at θ0 25.1888, θ1 0.569230, M 0.824113, τ 3.07774.
      {"s777002-581", {}, 3.932421644653945e-02, 5.565248134593664e-03, 1.146189833920956e-03,
       "declines_between_m.txt"},
      {"s777001-876", {}, 3.870146244744267e-02, 2.693895919499352e-03, 6.736557168986768e-05,
       "declines_between_m.txt"},
      {"s777003-1328", {}, 3.998623254203078e-02, 3.685637816393346e-03, 8.811408325062562e-05,
       "declines_between_m.txt"},
      // Declines with M 0.2-2 (θ0 8-60 above θ1 0.15-1.5, τ 1-7, multinomial
      // draws of 30-200 copies from the two-size curve), whose fits ended
      // 10.2 %, 7.4 % and 2.1 % above the minima (scipy 1.10.1 as above): at
      // θ0 31.3552, θ1 0.732916, M 0.677349, τ 8.15880; θ0 19.9007, θ1
      // 0.576493, M 0.578834, τ 4.23657; θ0 48.6118, θ1 0.639875, M 0.723114,
      // τ 4.25098.
      {"mdecl-540", {}, 3.534295508182771e-02, 3.657396375507420e-03, 1.339380379138301e-03,
       "declines_between_m.txt"},
      {"mdecl-879", {}, 3.014814087106106e-02, 3.657282596996448e-03, 7.424865633492442e-04,
       "declines_between_m.txt"},
      {"mdecl-1026", {}, 3.589682700209840e-02, 1.798320486758422e-03, 7.835184760616468e-05,
       "declines_between_m.txt"},
      // A decline whose sudden minimum is a mild growth beside the ridge of
      // constant size (θ0 2.07403, θ1 2.19140, τ 1.73397), where the sudden
      // fit ended 9.05 % above, at θ0 0.0045, θ1 2.174, τ 16.42: s777003-1734
      // of `tools/expansion-reference samples 777003 2000 decline`. Its sudden
      // minimum from scipy 1.10.1 least_squares (trf, ftol = xtol = gtol 1e-15,
      // in log coordinates) started at θ0 2.07403, θ1 2.1914, τ 1.73397 (the
      // reference's own multistart ended at 1.2874242103e-04); the one- and
      // two-size minima from `tools/expansion-reference minima`.
      {"s777003-1734", {}, 1.1806012129479224e-04, 9.984286743447470e-05, 7.755639640617542e-05,
       "declines_between_m.txt"},
      // Another (θ0 2.03377, θ1 2.14469, τ 2.34938), where the sudden fit ended
      // 6.34 % above at θ0 4e-5, θ1 2.138, τ 19.12: s777005-1116 of `samples
      // 777005 1500 decline`; its sudden minimum from least_squares started at
      // θ0 2.03377, θ1 2.14469, τ 2.34938 as above, the others from
      // `tools/expansion-reference minima`.
      {"s777005-1116", {}, 8.709818959264707e-05, 5.782159113638442e-05, 4.112363171512770e-05,
       "declines_between_m.txt"},
  };
  for (const ThreeMinima& c : cases) {
    const std::vector<int> counts = c.counts.empty() ? fixture_counts(c.label, c.fixture) : c.counts;
    AllFits first;
    for (long seed : {-5L, -17L, -4711L}) {
      const AllFits f = fit_all(counts, seed);
      if (first.text.empty()) first = f;
      EXPECT_EQ(f.text, first.text) << c.label << " seed " << seed;
    }
    // At the minimum: above it by no more than the margin within which a
    // simpler description is preferred, below it by no more than rounding.
    for (const auto& [fitted, minimum, model] : {std::tuple{first.sudden, c.sudden, "sudden"},
                                                 std::tuple{first.oneSize, c.oneSize, "one size"},
                                                 std::tuple{first.twoSizes, c.twoSizes, "two sizes"}}) {
      EXPECT_LE(fitted, minimum * (1 + 1e-7)) << c.label << " " << model;
      EXPECT_GE(fitted, minimum * (1 - 1e-9)) << c.label << " " << model;
    }
    EXPECT_LE(first.twoSizes, first.oneSize) << c.label;
    EXPECT_EQ(first.text.find("did not converge"), std::string::npos) << c.label;
  }
  EXPECT_FALSE(log_has("no convergence"));
}

TEST_F(ExpansionMinima, EveryBootstrapReplicateIsRefittedAtItsMinimum) {
  // Replicates drawn under the fits of three samples (tests/data/expansion/
  // replicates.txt), every replicate of a bootstrap given back as the same
  // gene copies, so that each refit is that replicate's.
  // - Sudden expansion: the least squares lie at the cap of θ1, where a
  //   refit from the observed fit and a screen of thetas near the mean
  //   stopped short: at θ1 8.73 with SSD 3.9195e-3, and at θ1 438.9 with
  //   SSD 1.2138e-4 (79 % above the minimum).
  // - One deme size: the least squares lie long after the expansion, where
  //   the curve no longer depends on τ, a population of constant size with
  //   1 / (1 + M) of its pairs in the classes. Refits stopped at M 99999
  //   with SSD 1.91599e-3 (4.3 % above) and at θ 4.60, M 0.512, where the
  //   step in τ, whose slope is at the level of rounding there, left the
  //   local fit stuck (0.59 % above).
  // Minima from scipy 1.10.1 and numpy 1.24, run once: the model's SSD over
  // the observed classes 0 .. n - 2 of the replicate's shares (its pairs by
  // differences over all its pairs), term by term as in the test above, in
  // log coordinates
  //   least_squares(res, u0, bounds=(log 1e-7, log 99999), method='trf',
  //                 ftol=1e-15, xtol=1e-15, gtol=1e-15, max_nfev=600)
  // from the 14 lowest mutually distant of 2048 Sobol points and a grid at
  // the scale of the mean and 4 of them at random, the best end polished
  // twice with jac='3-point'; θ1 ends at 99999, τ of the one-size minima at
  // 10363 and 36145 (mpmath at 50 digits: the same SSD at any τ from 40 on,
  // to 2e-11 of it).
  enum class Model { Sudden, OneSize };
  struct Replicate {
    const char* label;
    Model model;
    double ssd, theta, second;  // sudden: θ0 and τ; one size: θ and M
  };
  const Replicate cases[] = {
      {"s302-35-sudden-11", Model::Sudden, 3.100111365619152e-03, 0.56398285031860562, 0.63808317854987384},
      {"s302-41-sudden-14", Model::Sudden, 6.795452341293201e-05, 0.59055807408881933, 4.0588091459017654},
      {"s311-13-one-4", Model::OneSize, 1.837573398685609e-03, 9.6068622440092994, 0.16649763847970062},
      {"s311-13-one-9", Model::OneSize, 2.934928494909112e-02, 4.3953153940377652, 0.60511736340911126},
  };
  for (const Replicate& c : cases) {
    std::ifstream in(std::string(VS_TEST_DATA_DIR) + "/expansion/replicates.txt");
    std::string line, counts, copies;
    while (std::getline(in, line))
      if (line.rfind(std::string(c.label) + "\t", 0) == 0) {
        std::istringstream fields(line);
        std::getline(fields, counts, '\t');
        std::getline(fields, counts, '\t');
        std::getline(fields, copies);
      }
    ASSERT_FALSE(copies.empty()) << c.label;
    std::vector<std::vector<int>> replay;
    std::istringstream strings(copies);
    for (std::string copy; strings >> copy;) replay.emplace_back(copy.begin(), copy.end());
    std::vector<int> observed;
    std::istringstream numbers(counts);
    for (int v; numbers >> v;) observed.push_back(v);
    MismatchDouble sample;
    sample.set_counts(observed);
    sample.size = static_cast<double>(replay.size());
    sample.tree.allocate_tree(static_cast<int>(replay.size()));
    sample.replay = replay;
    sample.mode = MismatchDouble::Mode::Replay;
    // The replicate's shares of the observed classes.
    const std::vector<int> pairs = MismatchDouble::mismatch_of(replay);
    const double total = 0.5 * replay.size() * (replay.size() - 1.0);
    std::vector<double> x(510, 0.0), y(510, 0.0);
    const auto shares = [&](int n) {
      for (int k = 1; k < n; ++k) {
        x[k] = k - 1;
        y[k] = k - 1 < static_cast<int>(pairs.size()) ? pairs[static_cast<std::size_t>(k - 1)] / total : 0.0;
      }
    };
    std::ostringstream out;
    // One refit: every percentile of a parameter is its end.
    if (c.model == Model::Sudden) {
      ann_missmatch fit(&sample, nullptr);
      fit.init_data(0, 0, 0, 1.0);
      fit.numBootstraps = 2;
      fit.solve_least_square_rh(out);
      ASSERT_EQ(fit.numBootstraps, 2) << c.label;
      const double tau = fit.fitResults[4], theta0 = fit.fitResults[8], theta1 = fit.fitResults[12];
      EXPECT_EQ(theta1, 99999.0) << c.label;
      EXPECT_NEAR(theta0, c.theta, 1e-6 * c.theta) << c.label;
      EXPECT_NEAR(tau, c.second, 1e-6 * c.second) << c.label;
      shares(fit.classBound);
      ann_missmatch at(nullptr, nullptr);
      at.theta0 = theta0;
      at.theta1 = theta1;
      at.tau = tau;
      EXPECT_NEAR(at.f_SRod_Harp(x.data(), y.data(), fit.classBound), c.ssd, 1e-9 * c.ssd) << c.label;
    } else {
      mismatchSpatialExpansion fit(&sample, nullptr);
      fit.init_data(0, 0, 0, 0, 1.0);
      fit.numBootstraps = 2;
      fit.solve_least_square_spatial_expansion_3_par(out);
      ASSERT_EQ(fit.numBootstraps, 2) << c.label;
      const double tau = fit.fitResults[4], theta = fit.fitResults[8], migration = fit.migrationPercentiles[0];
      // Along the valley of θ and M the sum changes by 1e-12 of it within
      // 1e-5 of them.
      EXPECT_NEAR(theta, c.theta, 1e-5 * c.theta) << c.label;
      EXPECT_NEAR(migration, c.second, 1e-5 * c.second) << c.label;
      shares(fit.classBound);
      mismatchSpatialExpansion at(nullptr, nullptr);
      at.theta0 = at.theta1 = theta;
      at.migration = migration;
      at.tau = tau;
      EXPECT_NEAR(at.f_S_Spatial_Exp_3p(x.data(), y.data(), fit.classBound), c.ssd, 1e-9 * c.ssd) << c.label;
    }
  }
}

TEST_F(ExpansionMinima, ReplicatesWhoseMinimumLiesBetweenTheCoarseGridPointsAreRefittedAtIt) {
  // Sudden-expansion replicates (their shares of the observed classes) of
  // the fits of three samples, refitted as the bootstrap refits them. Their
  // minima lie between the points of a replicate's coarse grid in θ0 and
  // θ1 alike, where no basin showed: refits from the observed fit and the
  // grid's basins stopped at 2.2603e-2 (6.2 % above the minimum, at θ1 cap),
  // 1.19377e-2 (0.26 %) and 6.4710e-2 (0.24 %).
  // Minima from tools/expansion-reference (scipy 1.10.1 and numpy 1.24, run
  // once): least_squares in log coordinates from screened starts, as in the
  // test above; at θ0 1.0e-7, θ1 4.7414, τ 4.9920; θ0 0.6965, θ1 77.388,
  // τ 5.2333; θ0 0.0022, θ1 3.2967, τ 15.0455 (θ0 below 0.01 hardly moves
  // the sum there).
  // A fourth replicate's minimum (θ0 0.2979, θ1 2.3270, τ 0.7735) is
  // reached by a hop from the end of the fit from the observed one; a
  // basin of the offset grid ends higher, at 4.5427e-4 with θ0 near its
  // floor, and must not take that hop's place.
  // A fifth (of a sample of four classes) has its minimum at θ0 0.11572,
  // θ1 at its cap, τ 1.05484; the fit from the observed one stops at θ0's
  // floor, τ 1.16501 (1.37013579e-3, 0.13 % above), where the sum falls off
  // along θ0 too slowly to show: the least sum over τ with θ1 at its cap
  // (scipy 1.10.1 minimize_scalar on the reference tool's curve, run once)
  // is 1.370135789317e-3 at θ0 1e-7, 1.370129273e-3 at 0.01, 1.369702498e-3
  // at 0.05, 1.368532452e-3 at 0.1. A hop down that slope passed the level
  // of the end it hopped from and stopped there.
  // Each replicate's pairs by differences over the observed classes (the
  // rest beyond them), out of as many pairs as observed.
  struct Replicate {
    const char* label;
    std::vector<int> observed, replicate;
    double ssd;
  };
  const Replicate cases[] = {
      {"s6363-0-sudden-3", {64, 87, 51, 21, 35, 42}, {46, 78, 33, 25, 50, 48}, 2.128036070682511e-02},
      {"s7171-275-sudden-0",
       {30, 35, 26, 9, 11, 0, 4, 32, 58, 43, 27, 31, 19, 6, 0, 0, 0, 0, 0, 3, 18, 0, 28, 30, 6, 9, 8, 2},
       {15, 8, 24, 28, 58, 101, 43, 43, 46, 31, 9, 12, 14, 3},
       1.190716710375176e-02},
      {"s8282-70-sudden-0",
       {110, 107, 32, 7, 1, 31, 29, 9, 1, 0, 0, 0, 0, 2, 16, 9, 17, 7, 1, 0, 0, 1, 3, 19, 24, 8, 1},
       {93, 106, 15, 36, 24, 0, 0, 0, 0, 0, 0, 15, 6, 0, 60, 64, 16},
       6.455537390388040e-02},
      {"s6060842-685-sudden-121", {383, 303, 78, 16}, {351, 243, 117, 27}, 4.500510428155083e-04},
      {"s91807-167-sudden-3", {71, 151, 66, 12}, {91, 113, 55, 30}, 1.368392253636603e-03},
  };
  for (const Replicate& c : cases) {
    MismatchDouble sample;
    vs_test::observe(sample, c.observed);
    vs_test::Replicates<ann_missmatch> fit(&sample);
    ASSERT_TRUE(fit.fit_observed()) << c.label;
    double pairs = 0.0;
    for (int v : c.observed) pairs += v;
    std::vector<double> shares;
    for (int v : c.replicate) shares.push_back(v / pairs);
    fit.take(shares);
    ASSERT_NE(fit.refit(), 0) << c.label;
    EXPECT_NEAR(fit.lastSsd, c.ssd, 1e-7 * c.ssd) << c.label;
  }
}

TEST_F(ExpansionMinima, AReplicateEqualToTheObservedDistributionTiesWithIt) {
  // A replicate that gives back the observed distribution, refitted as the
  // bootstrap refits it after other replicates, ends at exactly the
  // observed SSD, so that it counts in P(SSD). Refitted anew, the sudden
  // fit of s91100-217 and s91100-101 went on from the observed end down a
  // slope too gentle for the observed fit's last steps and ended 4.6e-11
  // and 2.4e-11 of the sum below it; the one-size fits of s91100-56 and
  // s91100-174, whose kept fit the replicates before had replaced, ended
  // 7.4e-13 and 3.0e-13 below (samples of `tools/expansion-reference
  // samples 91100 700`).
  const std::vector<std::vector<int>> samples = {
      {28, 8, 8, 1}, {358, 0, 3, 275, 0, 11, 25, 33, 75}, {1711, 59}, {2947, 1796, 199, 8}};
  const auto ties = [](auto& fit, const std::vector<int>& counts) {
    ASSERT_TRUE(fit.fit_observed());
    for (int k = 0; k < 3; ++k) {
      if (fit.draw()) {
        ASSERT_NE(fit.refit(), 0);
      }
    }
    double pairs = 0.0;
    for (int v : counts) pairs += v;
    std::vector<double> shares;
    for (int v : counts) shares.push_back(v / pairs);
    fit.take(shares);
    ASSERT_NE(fit.refit(), 0);
    EXPECT_EQ(fit.lastSsd, fit.observedSsd);
  };
  for (const std::vector<int>& counts : samples) {
    MismatchDouble sample;
    vs_test::observe(sample, counts);
    vs_test::Replicates<ann_missmatch> sudden(&sample);
    ties(sudden, counts);
    vs_test::Replicates<mismatchSpatialExpansion> oneSize(&sample);
    ties(oneSize, counts);
  }
}

TEST_F(ExpansionMinima, AnExpansionThatFitsNoBetterIsReportedAsConstantSize) {
  // An expansion with θ0 0, θ1 0.24956, τ 3.64 lowers the SSD of the
  // constant size by 1.2e-8 of it (the minimum above: 0.03131185235594),
  // through a term e^-18; the constant size itself (scipy 1.10.1,
  // minimize_scalar(ssd, bounds=(1e-7, 50), method='bounded',
  // options={'xatol': 1e-13}) on θ^k / (θ + 1)^(k + 1)) is θ 0.24956203781629702,
  // SSD 0.03131185273296242. A search stopped on the ridge θ0 = θ1 had left
  // τ at 99999.
  MismatchDouble sample;
  sample.set_counts({1085, 49, 188, 98, 5, 6});
  ann_missmatch fit(&sample, nullptr);
  fit.init_data(0, 0, 0, 1.0);
  std::ostringstream out;
  fit.solve_least_square_rh(out);
  EXPECT_EQ(fit.tau, 1e-7);
  EXPECT_EQ(fit.theta0, fit.theta1);
  EXPECT_NEAR(fit.theta1, 0.24956203781629702, 1e-7);
  EXPECT_NEAR(fit.observedSsd, 0.03131185273296242, 1e-12);
  EXPECT_NE(out.str().find("\nTau                                 :        0.000"), std::string::npos);

  // The spatial fits: τ and M at their floor where the one-size fit is
  // the constant size.
  sample.set_counts(vs_test::model_counts(1e6, [](int i) { return equilibrium_mismatch(i, 3.0); }));
  mismatchSpatialExpansion spatial(&sample, nullptr);
  spatial.init_data(0, 0, 0, 0, 1.0);
  spatial.solve_least_square_spatial_expansion_3_par(out);
  EXPECT_NEAR(spatial.theta1, 3.0, 1e-3);
  EXPECT_EQ(spatial.tau, 1e-7);
  EXPECT_EQ(spatial.migration, 1e-7);
  spatial.solve_least_square_spatial_expansion_4_par(out);
  EXPECT_EQ(spatial.theta0, spatial.theta1);
  EXPECT_EQ(spatial.tau, 1e-7);
  EXPECT_EQ(spatial.migration, 1e-7);
}

TEST_F(ExpansionMinima, ARefitOfAConstantSizeEndsTheSameFromEveryStart) {
  // Distributions that a constant size fits best: no expansion lowers the
  // SSD (scipy as above, the constant size by minimize_scalar(ssd,
  // bounds=(a, a + 0.5), method='bounded', options={'xatol': 1e-14}) on 80
  // intervals a of log θ over the box):
  //   θ 0.22122021855563737, SSD 0.07032292117141144;
  //   θ 0.5326601559659009,  SSD 0.16974441461188133.
  // The bootstrap refits each replicate from the fitted parameters; where θ0
  // = θ1 or τ = 0 the SSD does not tell τ or θ1, and searches left them
  // where they stopped (τ 5.4 and 10.9 from the first start below).
  struct Flat {
    std::vector<int> counts;
    double theta, ssd;
  };
  for (const Flat& c : {Flat{{1144, 0, 0, 0, 0, 0, 0, 0, 0, 288, 48, 6, 0, 0, 96, 12, 2}, 0.22122021855563737,
                             0.07032292117141144},
                        Flat{{442, 9, 29, 0, 0, 0, 0, 0, 0, 9, 1, 261, 29}, 0.5326601559659009, 0.16974441461188133}}) {
    double pairs = 0;
    for (int v : c.counts) pairs += v;
    const int n = static_cast<int>(c.counts.size()) + 1;
    std::vector<double> x(510, 0.0), y(510, 0.0);
    for (int k = 1; k < n; ++k) {
      x[k] = k - 1;
      y[k] = c.counts[k - 1] / pairs;
    }
    for (const auto& [t0, t1, t] : {std::tuple{1.0, 5.0, 3.0}, std::tuple{0.5, 20.0, 9.6}, std::tuple{2.0, 2.0, 40.0}}) {
      ann_missmatch fit(nullptr, nullptr);
      fit.init_data(t0, t1, t, 1.0);
      ASSERT_EQ(fit.hook_jeeves_rh(x.data(), y.data(), n, 2000, 0.001), 1);
      EXPECT_EQ(fit.tau, 1e-7) << t;
      EXPECT_EQ(fit.theta0, fit.theta1) << t;
      EXPECT_NEAR(fit.theta1, c.theta, 1e-6 * c.theta) << t;
      EXPECT_NEAR(fit.lastSsd, c.ssd, 1e-12) << t;
    }
  }
}

TEST_F(ExpansionMinima, TheOneSizeCurveOfAWideSampleIsContinuousAndNestedInTheTwoSizeCurve) {
  // 49 sequences whose differences spread over 0 to 481. The one-size
  // curve at θ 373.234, M 1e-7 on both sides of A τ / θ1 = 300 (τ 299.1978
  // and 299.1984: 299.9997 and 300.0003): E = e^-300 multiplies a sum of
  // order e^τ, so the SSD barely moves there, and it equals the two-size
  // SSD at θ0 = θ1. A curve that left E out above 300 jumped from 0.00109 to
  // 0.00084, and the one-size fit ended on that edge, below every point the
  // two-size fit could reach.
  const std::vector<int> counts = fixture_counts("wide-uniform", "hidden_basins.txt");
  double pairs = 0;
  for (int v : counts) pairs += v;
  const int n = static_cast<int>(counts.size()) + 1;
  std::vector<double> x(510, 0.0), y(510, 0.0);
  for (int k = 1; k < n; ++k) {
    x[k] = k - 1;
    y[k] = counts[k - 1] / pairs;
  }
  mismatchSpatialExpansion fit(nullptr, nullptr);
  std::vector<double> ssd;
  for (double tau : {299.1978, 299.1984}) {
    fit.theta0 = fit.theta1 = 373.234;
    fit.migration = 1e-7;
    fit.tau = tau;
    ssd.push_back(fit.f_S_Spatial_Exp_3p(x.data(), y.data(), n));
    EXPECT_EQ(ssd.back(), fit.f_S_Spatial_Exp_4p(x.data(), y.data(), n)) << tau;
  }
  EXPECT_NEAR(ssd[0], ssd[1], 1e-9 * ssd[0]);
  for (long seed : {-5L, -17L}) {
    const AllFits f = fit_all(counts, seed);
    EXPECT_LE(f.twoSizes, f.oneSize) << seed;
    EXPECT_LE(f.twoSizes, f.sudden * (1 + 1e-7)) << seed;
  }
}

}  // namespace
