/* libzel: one-dimensional spline fitting over a task handle. */
#ifndef ZEL_SPLINE_H
#define ZEL_SPLINE_H

#include "zel_base.h"

ZEL_EXTERN_C_BEGIN

/* The data-fitting codes hosts pass through unchanged. Orders below 2 are
 * edited but not constructed. This build constructs: linear splines;
 * quadratic splines (default and Subbotin types) with a continuous first
 * derivative through the data, decided by one condition at the left end
 * (first or second derivative, free end, not-a-knot: the first two cells
 * share a parabola, or quadratic value); cubic splines of the default and
 * natural types (one condition per end, or periodic), Bessel, Akima and
 * Hyman types; step-wise constants and look-up tables at any order. Other
 * combinations answer -1011. Hermite splines need internal conditions,
 * which the task never passes: -1013.
 * The quadratic value (ZEL_DF_BC_Q_VAL) is the spline's value at the
 * midpoint of an end cell: the first boundary value at (x0 + x1) / 2, the
 * second at the midpoint of the last cell. A quadratic takes the first only;
 * a cubic takes it at each end that no other flag fills, the values in order,
 * left first (with ZEL_DF_BC_1ST_LEFT the derivative is the first value and
 * the right midpoint value the second). Over a single cubic cell both
 * midpoints coincide: the parabola through the ends and the first value. */
enum {
    ZEL_DF_ORDER_STD = 0,
    ZEL_DF_ORDER_LINEAR = 2,
    ZEL_DF_ORDER_QUADRATIC = 3,
    ZEL_DF_ORDER_CUBIC = 4,
    ZEL_DF_TYPE_DEFAULT = 0,
    ZEL_DF_TYPE_SUBBOTIN = 1,
    ZEL_DF_TYPE_NATURAL = 2,
    ZEL_DF_TYPE_HERMITE = 3,
    ZEL_DF_TYPE_BESSEL = 4,
    ZEL_DF_TYPE_AKIMA = 5,
    ZEL_DF_TYPE_LOOKUP = 6,
    ZEL_DF_TYPE_STEP_RIGHT = 7,
    ZEL_DF_TYPE_STEP_LEFT = 8,
    ZEL_DF_TYPE_HYMAN = 9,
    ZEL_DF_BC_NONE = 0,
    ZEL_DF_BC_NOT_A_KNOT = 1,
    ZEL_DF_BC_FREE_END = 2,
    ZEL_DF_BC_1ST_LEFT = 4,
    ZEL_DF_BC_1ST_RIGHT = 8,
    ZEL_DF_BC_2ND_LEFT = 16,
    ZEL_DF_BC_2ND_RIGHT = 32,
    ZEL_DF_BC_PERIODIC = 64,
    ZEL_DF_BC_Q_VAL = 128,
    ZEL_DF_IC_NONE = 0,
    ZEL_DF_IC_1ST_DER = 1,
    ZEL_DF_IC_2ND_DER = 2,
    ZEL_DF_IC_Q_KNOT = 8,
    ZEL_DF_NON_UNIFORM_PARTITION = 1,
    ZEL_DF_MATRIX_STORAGE_ROWS = 16
};

/* A spline task. Buffers only grow: coefficients (nx+1)(order+1)(ny+1)
 * doubles, results (sites+1)(order+1)(ny+1) doubles, capacities in bytes;
 * they read as zero where no call has written, and a call touches only the
 * part it writes or reads. The fields are for reading: the task keeps its
 * own copy of each one a call relies on (all but type and status), and a
 * record whose fields no longer match that copy answers -1000 to every call
 * and touches nothing; ZelDfFree releases what the library made. Only a
 * live record made by ZelDfAlloc is a task: a copy of one, a freed one or
 * one built by the host with the task tag answers -1000 to every call but
 * ZelDfStatusString (which reads the tag and status words of any record)
 * and is left alone by ZelDfFree. */
typedef struct ZelDfTask {
    uint32_t type; /* 0x40100000 */
    int32_t status;
    void* task;
    double* results;
    double* coefficients;
    int32_t order;
    int32_t ny;
    int32_t nx;
    int32_t coefficient_capacity;
    int32_t result_capacity;
} ZelDfTask;

ZEL_LAYOUT_CHECK(offsetof(ZelDfTask, status) == 4);
ZEL_LAYOUT_CHECK(offsetof(ZelDfTask, task) == 8);
ZEL_LAYOUT_CHECK(offsetof(ZelDfTask, results) == 16);
ZEL_LAYOUT_CHECK(offsetof(ZelDfTask, coefficients) == 24);
ZEL_LAYOUT_CHECK(offsetof(ZelDfTask, order) == 32);
ZEL_LAYOUT_CHECK(offsetof(ZelDfTask, ny) == 36);
ZEL_LAYOUT_CHECK(offsetof(ZelDfTask, nx) == 40);
ZEL_LAYOUT_CHECK(offsetof(ZelDfTask, coefficient_capacity) == 44);
ZEL_LAYOUT_CHECK(offsetof(ZelDfTask, result_capacity) == 48);
ZEL_LAYOUT_CHECK(sizeof(ZelDfTask) == 56);

/* Breakpoints: a dense double vector, strictly increasing, at least 2.
 * Values: a dense double vector of nx values (one function) or a dense
 * general double matrix of exactly nx rows, one column per function. NULL
 * when the handle cannot be had, the objects are missing, damaged or too
 * short, or the kit refuses a matrix task. A refused vector task comes back
 * and answers the kit's complaint (-1004 too few breakpoints, -1006 not
 * strictly increasing) to every later call.
 * The task does not copy them: it keeps the addresses of both objects and
 * of their data, and reads the data at every edit, evaluation and
 * integration, so values changed in place are what the next edit fits. The
 * objects must live as long as the task. Before every call that reads them
 * each object is checked: one whose data moved since ZelDfAlloc (re-allocated,
 * which frees the old block), that holds fewer than nx values per function, a
 * value matrix of other than nx rows, or a damaged record answers -1005
 * (breakpoints) or -1008 (values), which also becomes the task's status,
 * and nothing is read or written. */
ZEL_API ZelDfTask* ZelDfAlloc(const ZelArray* breakpoints, const ZelArray* values);
ZEL_API int32_t ZelDfEditSpline(ZelDfTask* task, int32_t order, int32_t type, int32_t bc_type, double bc1, double bc2);
/* Results function by function: the value of function f at site i is entry
 * f * n + i. Outputs are dense double objects of at least ny (one site) or
 * ny * n elements, else -4; a NULL task, or anything without the task tag,
 * answers -1000. A missing sites, limits or results object (-1022, -1031,
 * -1032, -1027, -1033) or limit counts that differ (-1030) also become the
 * task's status. */
ZEL_API ZelDoubleResult ZelDfComputeAt1(ZelDfTask* task, double site);
ZEL_API int32_t ZelDfComputeAt2(ZelDfTask* task, double site, ZelArray* out);
ZEL_API int32_t ZelDfComputeAt3(ZelDfTask* task, const ZelArray* sites, ZelArray* out);
ZEL_API ZelDoubleResult ZelDfIntegrate1(ZelDfTask* task, double left, double right);
ZEL_API int32_t ZelDfIntegrate2(ZelDfTask* task, double left, double right, ZelArray* out);
ZEL_API int32_t ZelDfIntegrate3(ZelDfTask* task, const ZelArray* left, const ZelArray* right, ZelArray* out);
ZEL_API void ZelDfFree(ZelDfTask* task);
/* "Error: <text> (code <status>)." for the task's status (a NULL task, or
 * anything without the task tag, reads as -1000), "" for codes without a text. A buffer of ZEL_DF_MESSAGE_SIZE
 * bytes holds every text; with a NULL buffer only the length is returned. */
#define ZEL_DF_MESSAGE_SIZE 512
ZEL_API int32_t ZelDfStatusString(const ZelDfTask* task, char* buffer);

ZEL_EXTERN_C_END

#endif
