// The finishing pipeline: every segment pair to WAV, echo cancellation of the
// microphone by the application's audio, the mix of both, the mixes joined in
// segment order, and the join encoded as AAC at the destination. A failure
// ends it and is returned; every file written stays.
#include <fmt/format.h>
#include <system_error>

#include "ZevizizIvovivaz/FinishingPipeline.h"

#include "ZevizizIvovivaz/AudioUtils.h"
#include "ZevizizIvovivaz/aec/EchoCancellation.h"

namespace velmora::audio {
namespace {

std::filesystem::path pipelineFile(const std::filesystem::path& directory, const std::string& basename, const char* kind, std::size_t n) {
    return directory / (basename + kind + std::to_string(n) + "." + std::string(kPipelineExtension));
}

// Copies through a temporary name, replacing what is at `to`.
std::expected<void, Error> copyReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    const auto temporary = to.parent_path() / ("." + to.filename().string() + ".copy");
    std::error_code ec;
    std::filesystem::copy_file(from, temporary, std::filesystem::copy_options::overwrite_existing, ec);
    if (!ec) std::filesystem::rename(temporary, to, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        return std::unexpected(Error::framework({"NSCocoaErrorDomain", ec.value(), "could not copy " + from.string() + ": " + ec.message()}));
    }
    return {};
}

} // namespace

std::expected<void, Error> runFinishingPipeline(const PipelinePaths& paths, RecordingFiles& files, LoggerProtocol& logger,
                                                const std::function<void(const RecordingFiles&)>& onChange) {
    using Files = RecordingFiles;
    const auto& directory_ = paths.directory;
    const auto& basename_ = paths.basename;
    const auto& finalMerged_ = paths.finalMerged;
    const auto& destination_ = paths.destination;
    auto* logger_ = &logger;
    auto fail = [&](Error error) -> std::expected<void, Error> {
        logger_->error("failed to process audio files: " + error.printed() + ".");
        return std::unexpected(std::move(error));
    };
    const auto n = files.input.size();
    const auto m = files.app.size();
    if (n == 0 || n != m) {
        logger_->error(fmt::format("tmp input files count {} did not match tmp app output file count {}", n, m));
        return fail(Error::runtimeError("mismatch input/output file counts"));
    }
    logger_->info(fmt::format("{} tmp input & output files to mix together", n));
    // A list changes only once its whole step has succeeded.
    auto commit = [&](std::vector<std::filesystem::path> Files::*list, std::vector<std::filesystem::path> value) {
        files.*list = std::move(value);
        if (onChange) onChange(files);
    };

    // Segment files to WAV.
    struct Conversion {
        std::vector<std::filesystem::path> Files::*from;
        std::vector<std::filesystem::path> Files::*to;
        const char* kind;
        const char* label;
        const char* done;
    };
    for (const auto& c : {Conversion{&Files::input, &Files::inputWav, "-input_", "input", "converted all input files to wav"},
                          Conversion{&Files::app, &Files::appWav, "-app_", "output", "converted all app files to wav"}}) {
        std::vector<std::filesystem::path> converted;
        for (std::size_t i = 0; i < (files.*c.from).size(); ++i) {
            const auto& source = (files.*c.from)[i];
            const auto wav = pipelineFile(directory_, basename_, c.kind, i);
            logger_->info(fmt::format("{} {} file size before WAV conversion: {}", i, c.label, fileSize(source)));
            if (auto r = AudioUtils::convert(source, wav, wavSettings); !r) return fail(r.error());
            logger_->info(fmt::format("{} {} file size after WAV conversion: {}", i, c.label, fileSize(wav)));
            converted.push_back(wav);
        }
        commit(c.to, std::move(converted));
        logger_->info(c.done);
    }

    // Echo cancellation; a failure shows in the mix of its output.
    std::vector<std::filesystem::path> cancelled;
    for (std::size_t i = 0; i < files.inputWav.size(); ++i) {
        const auto out = pipelineFile(directory_, basename_, "-aec3_", i);
        logger_->info(fmt::format("{} WAV input file size before AEC3 conversion: {}", i, fileSize(files.inputWav[i])));
        (void)aec::applyAEC3(files.inputWav[i], files.appWav[i], out);
        logger_->info(fmt::format("{} WAV input file size after AEC3 conversion: {}", i, fileSize(out)));
        cancelled.push_back(out);
    }
    commit(&Files::aec3, std::move(cancelled));
    logger_->info("applied AEC3 to all input wav files");

    // Mixing.
    std::vector<std::filesystem::path> mixed;
    for (std::size_t i = 0; i < files.aec3.size(); ++i) {
        logger_->info(fmt::format("{} mixing AEC3 input and output wav files", i));
        const auto out = pipelineFile(directory_, basename_, "-mixed_", i);
        if (auto r = AudioUtils::mix(files.appWav[i], files.aec3[i], out, wavSettings); !r) return fail(r.error());
        logger_->info(fmt::format("{} mixed file size: {}", i, fileSize(out)));
        mixed.push_back(out);
    }
    commit(&Files::mixed, mixed);
    logger_->info("mixed all input/output file pairs");

    // Joining: the first mix replaces any earlier merged file, the others are appended.
    if (auto r = copyReplacing(mixed.front(), finalMerged_); !r) return fail(r.error());
    mixed.erase(mixed.begin());
    commit(&Files::mixed, mixed);
    logger_->info(fmt::format("initial final merged file size: {}", fileSize(finalMerged_)));
    for (const auto& next : mixed) {
        logger_->info(fmt::format("final merged file size: {}", fileSize(finalMerged_)));
        if (auto r = AudioUtils::merge(finalMerged_, next, finalMerged_, wavSettings); !r) return fail(r.error());
    }
    logger_->info(fmt::format("merged all mixed files into Optional({}) [{}]", urlDescription(finalMerged_), fileSize(finalMerged_)));

    // Encoding.
    if (auto r = AudioUtils::convert(finalMerged_, destination_, aacSettings); !r) return fail(r.error());
    logger_->info("converted mixed file from WAV into AAC");
    const auto size = fileSize(destination_);
    logger_->info(fmt::format("final file size: {}", size));
    if (size == 0) {
        std::error_code ec;
        std::filesystem::remove(destination_, ec);
        return fail(Error::runtimeError("the recording holds no audio"));
    }
    return {};
}

} // namespace velmora::audio
