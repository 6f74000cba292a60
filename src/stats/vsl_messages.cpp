// The message table of the statistical library's status codes. A regular
// row's text reads "Error: <text> (code <n>)."; four rows and the two
// warnings have texts of their own, kept byte for byte (the file rows write
// can't with a backquote).
#include "stats/vsl_messages.hpp"

#include <cstdio>
#include <cstring>

namespace {

// One status code, its text, and whether that text is a complete printf format or only a fragment.
// A fragment is wrapped in the common "Error: %s (code %d)." pattern.
struct Row {
    int32_t code;
    const char* text;
    // A full text must contain exactly one %d, which receives the code. A fragment is passed as a
    // %s argument, so any percent sign in it prints literally.
    bool full;  // text is the whole format string
};

// Holds positive warnings (4028, 4029) and negative errors. The sign matters: 4028 and -4028 are
// distinct rows with unrelated texts. Row order carries no meaning for lookup.
constexpr Row kRows[] = {
    {4028, "Warning: correlation matrix is not of full rank (code %d).", true},
    {4029, "Warning: correlation matrix passed into parametrization function is semidefinite(code %d).", true},
    {-1, "Error: this feature not implemented yet. (code %d).", true},
    {-2, "unknown error", false},
    {-3, "bad arguments", false},
    {-4, "memory failure. Memory allocation problem maybe", false},
    {-5, "null pointer", false},
    {-6, "Error: CPU version is not supported. (code %d).", true},
    {-1000, "invalid BRNG index", false},
    {-1002, "leapfrog initialization is unsupported", false},
    {-1003, "skipahead initialization is unsupported", false},
    {-1005, "BRNGs are not compatible for the operation", false},
    {-1006, "random stream is invalid", false},
    {-1007, "table of registered BRNGs is full", false},
    {-1008, "value in StreamStateSize field is bad", false},
    {-1009, "value in WordSize field is bad", false},
    {-1010, "value in NSeeds field is bad", false},
    {-1011, "value in NBits field is bad", false},
    {-1100, "can`t close file", false},
    {-1101, "can`t open file", false},
    {-1102, "can`t write to file", false},
    {-1103, "can`t read from file", false},
    {-1110, "file format is unknown", false},
    {-1111, "unsupported file version", false},
    {-1120, "number of updated entries in buffer is invalid", false},
    {-1121, "zero number of updated entries in buffer", false},
    {-1122, "abstract random stream is invalid", false},
    {-1130, "Non-deterministic random number generator is not supported on the CPU which runs the application", false},
    {-1131,
     "Number of retries to generate a random number by using non-deterministic random number generator exceeds "
     "threshold",
     false},
    {-1200, "random stream format is unknown", false},
    {-4000, "memory allocation failure in summary statistics functionality", false},
    {-4001, "bad dimension value", false},
    {-4002, "bad number of observations", false},
    {-4003, "storage format is not supported", false},
    {-4004, "array of indices is not defined", false},
    {-4005, "array of weights contains negative values", false},
    {-4006, "array of means is not defined", false},
    {-4007, "array of 2nd order raw moments is not defined", false},
    {-4008, "array of 3rd order raw moments is not defined", false},
    {-4009, "array of 4th order raw moments is not defined", false},
    {-4010, "array of 2nd order central moments is not defined", false},
    {-4011, "array of 3rd order central moments is not defined", false},
    {-4012, "array of 4th order central moments is not defined", false},
    {-4013, "array of kurtosis values is not defined", false},
    {-4014, "array of skewness values is not defined", false},
    {-4015, "array of minimum values is not defined", false},
    {-4016, "array of maximum values is not defined", false},
    {-4017, "array of variation coefficients is not defined", false},
    {-4018, "covariance matrix is not defined", false},
    {-4019, "correlation matrix is not defined", false},
    {-4021, "array of quantile orders is not defined", false},
    {-4022, "bad value of quantile order", false},
    {-4023, "array of quantiles is not defined", false},
    {-4024, "array of order statistics is not defined", false},
    {-4025, "moment of requested order is not supported", false},
    {-4026, "all observations are outliers", false},
    {-4027, "robust covariance matrix is not defined", false},
    {-4028, "array of robust means is not defined", false},
    {-4029, "requested method is not supported", false},
    {-4030, "array of group indices is not defined", false},
    {-4031, "task descriptor is null", false},
    {-4032, "dataset matrix is not defined", false},
    {-4033, "covariance matrix is singular", false},
    {-4034, "pooled covariance matrix is not defined", false},
    {-4035, "array of pooled means is not defined", false},
    {-4036, "group covariance matrix is not defined", false},
    {-4037, "array of group means is not defined", false},
    {-4038, "group indices have improper values", false},
    {-4039, "array of parameters for outliers detection algorithm is not defined", false},
    {-4040, "pointer to size of parameter array for outlier detection algorithm is not defined", false},
    {-4041, "output of the outlier detection algorithm is not defined", false},
    {-4042, "array of parameters of robust covariance estimation algorithm is not defined", false},
    {-4043, "pointer to number of parameters of algorithm for robust covariance is not defined", false},
    {-4044, "pointer to variable that holds storage format is not defined", false},
    {-4045, "array that encodes sub-components of random vector for partial covariance algorithm is not defined",
     false},
    {-4046, "partial covariance matrix is not defined", false},
    {-4047, "partial correlation matrix is not defined", false},
    {-4048, "array of parameters for Multiple Imputation method is not defined", false},
    {-4049, "pointer to number of parameters for Multiple Imputation method is not defined", false},
    {-4050, "bad size of the parameter array of Multiple Imputation method", false},
    {-4051, "bad parameters of Multiple Imputation method", false},
    {-4052, "pointer to number of initial estimates in Multiple Imputation method is not defined", false},
    {-4053, "array of initial estimates for Multiple Imputation method is not defined", false},
    {-4054, "array of simulated missing values in Multiple Imputation method is not defined", false},
    {-4055, "pointer to size of the array of simulated missing values in Multiple Imputation method is not defined",
     false},
    {-4056, "pointer to the number of parameter estimates in Multiple Imputation method is not defined", false},
    {-4057, "array of parameter estimates in Multiple Imputation method is not defined", false},
    {-4058, "bad size of the array of simulated values in Multiple Imputation method", false},
    {-4059, "bad size of array to hold parameter estimates obtained using Multiple Imputation method", false},
    {-4060, "array of output parameters in Multiple Imputation method is not defined", false},
    {-4061, "pointer to the number of prior parameters is not defined", false},
    {-4062, "array of prior parameters is not defined", false},
    {-4063, "bad number of missing values", false},
    {-4064, "pointer to the number of parameters for quantile computation algorithm for streaming data is not defined",
     false},
    {-4065, "array of parameters of quantile computation algorithm for streaming data is not defined", false},
    {-4066, "bad number of parameters of quantile computation algorithm for streaming data", false},
    {-4067, "bad parameters of quantile computation algorithm for streaming data", false},
    {-4068, "array of quantile orders for streaming data is not defined", false},
    {-4069, "bad quantile order for streaming data", false},
    {-4070, "array of quantiles for streaming data is not defined", false},
    {-4071, "correlation matrix to be parametrized is not defined", false},
    {-4072, "all eigenvalues of correlation matrix to be parametrized are non-positive", false},
    {-4073, "partial covariance indices have improper values", false},
};

}  // namespace

// The table's row count, for the test that walks it.
const int kVslMessageRows = sizeof kRows / sizeof kRows[0];

// Formats the message for code into buffer, which holds size bytes, truncating to fit. Returns the
// length actually stored, not the untruncated length. A code that is unknown and not negative,
// such as 0 or 5, leaves the empty string and returns 0.
int32_t ZelFormatVslStatus(int32_t code, char* buffer, int32_t size) {
    // With a NULL buffer or a non-positive size nothing is written and 0 comes back. Unlike the
    // vector-math export, this path cannot be used to learn the needed length.
    if (buffer == nullptr || size <= 0) return 0;
    // Terminates the buffer up front, so it holds a valid empty string on every path. That
    // includes the unknown non-negative case, where no snprintf runs.
    buffer[0] = '\0';
    // Stays null when the code has no row, which selects one of the two fallback branches below.
    const Row* row = nullptr;
    // The loop never breaks, so row ends on the last matching row. A duplicated code would
    // therefore resolve to its later entry.
    for (const Row& r : kRows)
        if (r.code == code) row = &r;
    // Stays 0 on the path that formats nothing. The result then comes from strlen of the
    // pre-terminated buffer, which is 0.
    int written = 0;
    if (row != nullptr && row->full) {
        // The code fills the single %d. For example, 4028 gives "Warning: correlation matrix is
        // not of full rank (code 4028)." and -6 gives "Error: CPU version is not supported. (code
        // -6).".
        written = std::snprintf(buffer, static_cast<size_t>(size), row->text, code);
    } else if (row != nullptr) {
        // The fragment and the code fill the shared pattern. For example, -5 gives "Error: null
        // pointer (code -5).", which is 30 characters, so size must be at least 31 to hold it
        // whole.
        written = std::snprintf(buffer, static_cast<size_t>(size), "Error: %s (code %d).", row->text, code);
    } else if (code < 0) {
        // Negative codes missing from the table get a generic message that names the number. For
        // example, -7 gives "Error: undefined error number=-7.". Non-negative unknown codes skip
        // all three branches.
        written = std::snprintf(buffer, static_cast<size_t>(size), "Error: undefined error number=%d.", code);
    }
    // After truncation, snprintf reports the length it would have written, so the stored length is
    // measured with strlen instead. For example, size 10 with code -5 stores "Error: nu" and
    // returns 9, although snprintf returned 30. A negative snprintf result becomes 0.
    return written < 0 ? 0 : static_cast<int32_t>(std::strlen(buffer));
}
