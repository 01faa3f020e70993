// The three sound effects, synthesized: lapping water (a seamless loop), a bird's call and
// a distant bell. Mono, SampleRate, 16-bit.
#include <algorithm>
#include <cmath>

#include "uCanvas.h"
#include "uDemoGen.h"

namespace demo {
namespace {

constexpr double Pi = 3.14159265358979323846;

// Deterministic white noise in -1..1.
double Noise(uint32_t I, uint32_t Seed) { return HashUnit(I, 0, Seed) * 2 - 1; }

std::vector<int16_t> ToPcm(const std::vector<double>& S, double Peak) {
  double max = 1e-9;
  for (double v : S) max = std::max(max, std::fabs(v));
  std::vector<int16_t> out(S.size());
  for (size_t i = 0; i < S.size(); ++i) out[i] = static_cast<int16_t>(std::lround(S[i] / max * Peak * 32767));
  return out;
}

// Fades a one-shot sound in and out so that it starts and ends in silence, without a click.
void FadeEnds(std::vector<double>& S, double InMs, double OutMs) {
  size_t in = std::min(S.size() / 2, static_cast<size_t>(InMs * SampleRate / 1000));
  size_t out = std::min(S.size() / 2, static_cast<size_t>(OutMs * SampleRate / 1000));
  for (size_t i = 0; i < in; ++i) S[i] *= static_cast<double>(i) / in;
  for (size_t i = 0; i < out; ++i) S[S.size() - 1 - i] *= static_cast<double>(i) / out;
}

}  // namespace

std::vector<int16_t> SynthLapping() {
  const size_t n = 4 * SampleRate;
  const double len = static_cast<double>(n) / SampleRate;
  // Wavelets reaching the shore at irregular times; each one swells and ebbs. Their envelopes
  // wrap around the end, so the loop has no seam.
  static const double Laps[] = {0.15, 0.95, 1.55, 2.45, 3.05, 3.6};
  std::vector<double> env(n);
  for (size_t i = 0; i < n; ++i) {
    double t = static_cast<double>(i) / SampleRate, e = 0.18;
    for (double at : Laps)
      for (double shift : {-len, 0.0, len}) {
        double d = t - at - shift;
        if (d > -0.12 && d < 0.9) e += d < 0 ? 0.8 * std::pow(1 + d / 0.12, 2) : 0.8 * std::exp(-d / 0.22);
      }
    env[i] = e;
  }
  // Two filters over the noise: a low rumble and a brighter wash. Running them over the loop
  // twice and keeping the second pass makes the filter state continuous at the seam as well.
  std::vector<double> out(n);
  double low = 0, low2 = 0, band = 0, bandLow = 0;
  for (int pass = 0; pass < 2; ++pass)
    for (size_t i = 0; i < n; ++i) {
      double w = Noise(static_cast<uint32_t>(i), 301);
      low += (w - low) * 0.06;
      low2 += (low - low2) * 0.06;
      band += (w - band) * 0.35;
      bandLow += (band - bandLow) * 0.08;
      double wash = band - bandLow;
      out[i] = env[i] * (low2 * 3.0 + wash * 0.5 * std::clamp(env[i] - 0.3, 0.0, 1.0));
    }
  return ToPcm(out, 0.6);
}

std::vector<int16_t> SynthBirdCall() {
  const size_t n = static_cast<size_t>(1.4 * SampleRate);
  std::vector<double> out(n, 0.0);
  // Three rising whistles, then a short falling trill.
  struct TChirp {
    double Start, Length, F0, F1;
  };
  std::vector<TChirp> chirps = {{0.05, 0.16, 2600, 3900}, {0.30, 0.16, 2700, 4100}, {0.55, 0.22, 2800, 4300}};
  for (int i = 0; i < 7; ++i) chirps.push_back({0.88 + i * 0.065, 0.05, 4200 - i * 180.0, 3500 - i * 180.0});
  for (const TChirp& c : chirps) {
    double phase = 0;
    size_t s0 = static_cast<size_t>(c.Start * SampleRate), len = static_cast<size_t>(c.Length * SampleRate);
    for (size_t i = 0; i < len && s0 + i < n; ++i) {
      double u = static_cast<double>(i) / len;
      double f = c.F0 + (c.F1 - c.F0) * u + 90 * std::sin(2 * Pi * 38 * u * c.Length);
      phase += 2 * Pi * f / SampleRate;
      double e = std::sin(Pi * u);
      out[s0 + i] += e * e * (std::sin(phase) + 0.18 * std::sin(2 * phase));
    }
  }
  FadeEnds(out, 5, 5);
  return ToPcm(out, 0.5);
}

std::vector<int16_t> SynthBell() {
  const size_t n = static_cast<size_t>(4.5 * SampleRate);
  const double f = 311.1;  // E flat
  // Partials of a bell: hum, prime, minor third, fifth, nominal and a few higher ones, each
  // with its own decay; a near pair on the prime gives the slow beat of a real bell.
  struct TPartial {
    double Ratio, Amp, Decay;
  };
  static const TPartial Partials[] = {{0.5, 0.45, 2.8}, {1.0, 0.6, 2.2},   {1.003, 0.35, 2.0}, {1.19, 0.4, 1.6},
                                      {1.5, 0.25, 1.2}, {2.0, 0.35, 1.0},  {2.51, 0.15, 0.7},  {2.99, 0.1, 0.5},
                                      {4.17, 0.06, 0.3}};
  std::vector<double> out(n, 0.0);
  for (size_t i = 0; i < n; ++i) {
    double t = static_cast<double>(i) / SampleRate, v = 0;
    for (const TPartial& p : Partials) v += p.Amp * std::exp(-t / p.Decay) * std::sin(2 * Pi * f * p.Ratio * t);
    // The clapper's strike.
    if (t < 0.015) v += 0.3 * (1 - t / 0.015) * Noise(static_cast<uint32_t>(i), 401);
    out[i] = v;
  }
  // Distance takes the edge off: a gentle low-pass.
  double lp = 0;
  for (double& v : out) v = lp += (v - lp) * 0.35;
  FadeEnds(out, 2, 400);
  return ToPcm(out, 0.45);
}

}  // namespace demo
