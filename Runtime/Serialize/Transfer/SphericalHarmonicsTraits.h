#pragma once

#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/Serialize/Transfer/SharedTypeTraits.h"

// The 27 coefficients in index order, named "sh[ 0]" to "sh[26]": the index
// is two characters wide, a blank before a single digit. The stream readers
// take the floats in order; a read against a stored tree finds each by name,
// so coefficients the tree lacks keep their values.
template<>
struct SerializeTraits<SphericalHarmonicsL2> : SerializeTraitsPlainRecord<SphericalHarmonicsL2>
{
    static const char* GetTypeString() { return "SphericalHarmonicsL2"; }
    template<class TransferFunction>
    static void Transfer(SphericalHarmonicsL2& data, TransferFunction& transfer)
    {
        static const char* const kNames[SphericalHarmonicsL2::kFloatCount] = {"sh[ 0]", "sh[ 1]", "sh[ 2]",
            "sh[ 3]", "sh[ 4]", "sh[ 5]", "sh[ 6]", "sh[ 7]", "sh[ 8]", "sh[ 9]", "sh[10]", "sh[11]", "sh[12]",
            "sh[13]", "sh[14]", "sh[15]", "sh[16]", "sh[17]", "sh[18]", "sh[19]", "sh[20]", "sh[21]", "sh[22]",
            "sh[23]", "sh[24]", "sh[25]", "sh[26]"};
        for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
            transfer.Transfer(data.sh[i], kNames[i]);
    }
};
