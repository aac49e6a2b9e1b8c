#pragma once
// Stream data stored deflated (FlateDecode): text and font data shrink to a fraction.

#include "pdf/pdf_objects.h"

namespace pagimo::pdf {

// Deflates the stream's bytes, still in memory, and names the filter after its Length.
void DeflateStreamData(TPDFStreamObject& stream);

}  // namespace pagimo::pdf
