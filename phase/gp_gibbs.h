// The Gibbs phase sampler of one sample. A sample keeps the sampler of its
// last phase estimation and releases it with the sample.
#pragma once

class TGenotSample {
public:
  TGenotSample() = default;
  TGenotSample(const TGenotSample&) = delete;
  TGenotSample& operator=(const TGenotSample&) = delete;
  ~TGenotSample() = default;
};
