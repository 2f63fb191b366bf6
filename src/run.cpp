#include "run.h"

#include <cstdint>
#include <optional>

#include "banners.h"
#include "failure_report.h"
#include "in_out_result.h"
#include "limit_parser.h"
#include "prime_search.h"
#include "text_channel.h"
#include "trial_loop.h"

namespace kestrelmoor3 {

int Run(const std::vector<std::string>& arguments, const RegionalSettings& regional_settings) {
  TextChannel standard_output(TextChannel::Kind::kStandardOutput);
  // The process ends outside the handler, so that the exception object is
  // freed first and a memory checker finds nothing lost at the exit.
  std::optional<EInOutError> failure;
  try {
    if (arguments.empty()) {
      standard_output.WriteText(kUsageLine);
      standard_output.EndLine();
      CheckInOut();
    } else {
      const RunSettings settings = SettingsFromArguments(arguments);
      // Chosen before anything is timed.
      const TrialLoop trial_loop = ChooseTrialLoop(platform::DividesInHardware());
      TextChannel result_file(TextChannel::Kind::kNamedFile);
      result_file.OpenForOutput(settings.OutPutFileName);
      CheckInOut();

      WriteStartBanner(standard_output, settings.LimitCount, regional_settings);
      CheckInOut();

      SearchPrimes(
          settings.LimitCount,
          [&result_file](std::int32_t prime) {
            result_file.WriteInteger(prime);
            result_file.EndLine();
            CheckInOut();
          },
          trial_loop);

      result_file.Close();
      CheckInOut();

      WriteEndBanner(standard_output, settings.LimitCount, regional_settings);
      CheckInOut();
    }
  } catch (const EInOutError& raised) {
    failure.emplace(raised);
  }
  if (failure) ReportFailureAndExit(*failure, standard_output);
  // Output that cannot be handed over at the end is a failed run too.
  return standard_output.FinishAtExit() == kNoError ? 0 : 1;
}

}  // namespace kestrelmoor3
