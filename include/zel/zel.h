/* libzel: the whole public interface. */
#ifndef ZEL_H
#define ZEL_H

#include "zel_base.h"
#include "zel_database.h"
#include "zel_decimal.h"
#include "zel_fft.h"
#include "zel_frame.h"
#include "zel_kiv.h"
#include "zel_linalg.h"
#include "zel_nonlinear.h"
#include "zel_objects.h"
#include "zel_spline.h"
#include "zel_stats.h"
#include "zel_summary.h"
#include "zel_vml.h"

#endif
