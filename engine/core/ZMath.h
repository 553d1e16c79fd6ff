#pragma once

// Constants of the engine's geometry, one definition for every layer.
namespace ZMath {

constexpr double kPi = 3.14159265358979323846;
// The float nearest pi, for code that turns angles in single precision.
constexpr float kPiF = static_cast<float>(kPi);

}  // namespace ZMath
