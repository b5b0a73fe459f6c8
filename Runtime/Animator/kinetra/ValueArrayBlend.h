#pragma once

#include "Runtime/Animator/kinetra/ValueArray.h"

// The kernels the mixers blend value arrays with: written masks, weights,
// weighted sums completed with default values rather than divided by the
// weight sum, and the override and additive layer blend. Counts come from
// the output (or destination) record; every record of one evaluation is
// built from the same value constant. Nothing here allocates.
// Thread safety: on the records of one evaluation.
namespace kinetra
{
void SetValueArrayMask(ValueArrayMask& mask, uint8_t value);
void ClearValueArrayMask(ValueArrayMask& mask);
void CopyValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source);
void AndValueArrayMask(ValueArrayMask& mask, const ValueArrayMask& other);
void InvertValueArrayMask(ValueArrayMask& mask);
void SetValueArrayWeight(ValueArrayWeight& weights, float value);

// Every value but the bools whose mask byte is 1.
void CopyValueArrayMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask);
// Adds one input of weight w. A value's first write starts its sum at 0
// (integers at weight -1); integers keep the heaviest input's value, the
// earlier on a tie.
void ValueArrayBlend(ValueArray& output, ValueArrayWeight& weights, ValueArrayMask& outputMask, const ValueArray& input,
    const ValueArrayMask& inputMask, float w);
// Written values whose weight is below 1 are completed with the defaults
// (when given; integers never); written quaternions are normalised.
void ValueArrayBlendEnd(ValueArray& output, const ValueArrayMask& mask, const ValueArrayWeight& weights, const ValueArray* defaults);
// The same, but for the floats before `firstFloat`, which the caller has
// completed already.
void ValueArrayBlendEndFrom(ValueArray& output, const ValueArrayMask& mask, const ValueArrayWeight& weights, const ValueArray* defaults,
    uint32_t firstFloat);
// One layer over the values below it. While the layer pass runs, an output
// mask byte of 1 means no layer has written the value yet; the layer clears
// it for every value it writes.
void ValueArrayLayerBlend(const ValueArray& defaults, const ValueArray& layer, const ValueArrayMask& layerMask, float w, bool additive,
    ValueArray& output, ValueArrayMask& outputMask);
}
