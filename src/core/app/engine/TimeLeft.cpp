#include "core/app/engine/TimeLeft.h"

#include <algorithm>
#include <cmath>

using namespace timeleft;

// --- TWorkToCome -------------------------------------------------------------------------------

void TWorkToCome::Add(double seconds) {
    if (Files == 0)
        FirstSeconds = seconds;
    ++Files;
    if (seconds > 0) {
        ++Known;
        KnownSeconds += seconds;
    }
}

TWorkToCome TWorkToCome::Of(const QList<double>& seconds) {
    TWorkToCome work;
    for (const double s : seconds)
        work.Add(s);
    return work;
}

bool TWorkToCome::SameWorkAs(const TWorkToCome& before) const {
    // Sums kept up step by step and sums counted afresh differ in the last bits.
    const auto near = [](double a, double b) {
        return std::abs(a - b) <= 1e-9 * std::max({1.0, std::abs(a), std::abs(b)});
    };
    if (Files == before.Files && Known == before.Known && near(KnownSeconds, before.KnownSeconds))
        return true;
    const bool firstKnown = before.FirstSeconds > 0;
    return before.Files > 0 && Files == before.Files - 1 &&
           Known == before.Known - (firstKnown ? 1 : 0) &&
           near(KnownSeconds, before.KnownSeconds - (firstKnown ? before.FirstSeconds : 0.0));
}

// --- TSpeedFit ---------------------------------------------------------------------------------

void TTimeLeft::TSpeedFit::TSums::Add(double t, qint64 timeMs, double audioSec) {
    // Every earlier point fades by the time passed since the newest, so the weights follow the
    // wall clock however often reports come.
    const double decay =
        Count > 0 ? std::exp(-static_cast<double>(timeMs - LastMs) / SpeedMemoryMs) : 1.0;
    Weight = Weight * decay + 1.0;
    T = T * decay + t;
    A = A * decay + audioSec;
    TT = TT * decay + t * t;
    TA = TA * decay + t * audioSec;
    LastMs = timeMs;
    ++Count;
}

void TTimeLeft::TSpeedFit::Add(qint64 timeMs, double audioSec) {
    if (!FPending) {
        FFirstMs = timeMs;
    } else if (timeMs - FPendingMs < BurstGapMs && timeMs - FBurstStartMs < BurstMaxMs) {
        // The same burst: it reaches further.
        FPendingMs = timeMs;
        FPendingSec = audioSec;
        return;
    } else {
        // Times count from the first point to keep the sums small.
        FSums.Add(static_cast<double>(FPendingMs - FFirstMs), FPendingMs, FPendingSec);
    }
    FPending = true;
    FBurstStartMs = timeMs;
    FPendingMs = timeMs;
    FPendingSec = audioSec;
}

std::optional<double> TTimeLeft::TSpeedFit::Slope() const {
    if (!FPending)
        return std::nullopt;
    TSums sums = FSums;
    sums.Add(static_cast<double>(FPendingMs - FFirstMs), FPendingMs, FPendingSec);
    if (sums.Count < 2)
        return std::nullopt;
    const double spread = sums.TT * sums.Weight - sums.T * sums.T;
    // Points all at (nearly) one moment have no slope.
    if (!(spread > 1e-9 * sums.TT * sums.Weight))
        return std::nullopt;
    const double slope = (sums.TA * sums.Weight - sums.T * sums.A) / spread;
    if (!std::isfinite(slope) || !(slope > 0.0))
        return std::nullopt;
    return slope;
}

// --- TCountdown --------------------------------------------------------------------------------

double TTimeLeft::TCountdown::ValueAt(qint64 nowMs) const {
    const double passed = static_cast<double>(std::max<qint64>(0, nowMs - FAtMs));
    return std::max(0.0, FValueMs - FRate * passed);
}

std::optional<qint64> TTimeLeft::TCountdown::At(qint64 nowMs) const {
    if (!FShown)
        return std::nullopt;
    return std::llround(ValueAt(nowMs));
}

void TTimeLeft::TCountdown::Show(double rawMs, qint64 nowMs, bool limitRise) {
    rawMs = std::max(0.0, rawMs);
    if (limitRise && FShown) {
        const double before = ValueAt(nowMs);
        if (rawMs > before + static_cast<double>(SmallRiseMs)) {
            // A rise counts once the reports have asked for it for RiseIntervalMs: the first
            // segments of a window's burst promise less than its last one, which follows within
            // milliseconds and takes the figure back down.
            if (!FRiseSinceMs)
                FRiseSinceMs = nowMs;
            if (nowMs - *FRiseSinceMs < RiseIntervalMs) {
                Hold(before, nowMs);
                return;
            }
            const double ceiling = before + static_cast<double>(MaxRiseMs);
            if (rawMs > ceiling) {
                // One step now; the next one after another interval of reports asking for it.
                FRiseSinceMs = nowMs;
                Hold(ceiling, nowMs);
                return;
            }
        }
    }
    FRiseSinceMs.reset();
    FShown = true;
    FValueMs = rawMs;
    FAtMs = nowMs;
    FRate = 1.0;
}

void TTimeLeft::TCountdown::Seed(double valueMs, qint64 nowMs) {
    *this = TCountdown();
    FShown = true;
    FValueMs = valueMs;
    FAtMs = nowMs;
}

void TTimeLeft::TCountdown::Hold(double valueMs, qint64 nowMs) {
    FValueMs = valueMs;
    FAtMs = nowMs;
    FRate = HeldCountdownRate;
}

// --- TTimeLeft: events -------------------------------------------------------------------------

void TTimeLeft::StartRun(qint64 nowMs) {
    *this = TTimeLeft();
    FLastEventMs = nowMs;
}

void TTimeLeft::SetRemainingDurations(const QList<double>& secondsOfFilesToCome) {
    SetRemainingWork(TWorkToCome::Of(secondsOfFilesToCome));
}

void TTimeLeft::SetRemainingWork(const TWorkToCome& work) {
    // The same files, or the same without the file that has started, are the same work; any
    // other change is a change of the work, not of the speed, and the figure follows it without
    // a limit.
    const bool sameWork = work.SameWorkAs(FToCome);
    FToCome = work;
    ShowRun(FLastEventMs, sameWork);
}

void TTimeLeft::StartFile(double durationSec, qint64 nowMs) {
    Touch(nowMs);
    const qint64 now = FLastEventMs;
    if (FActive)
        FinishCurrent(now, FDoneSec);
    FActive = true;
    FDurationSec = std::max(0.0, durationSec);
    FFileStartMs = now;
    FDoneSec = 0;
    FReports = 0;
    FLastReportMs = now;
    FFit = TSpeedFit();
    FFileShown.Hide();
    // The file is still in the list of files to come, so the run figure waits for the new list.
}

void TTimeLeft::SetFileDuration(double durationSec) {
    if (!FActive)
        return;
    FDurationSec = std::max(0.0, durationSec);
    ShowFile(FLastEventMs, false);
    ShowRun(FLastEventMs, false);
}

void TTimeLeft::FileProgress(double audioSecDone, qint64 nowMs) {
    if (!FActive)
        return;
    Touch(nowMs);
    const qint64 now = FLastEventMs;
    // Segment ends only grow; a smaller one (a repeated segment) adds no audio.
    FDoneSec = std::max(FDoneSec, audioSecDone);
    FFit.Add(now, FDoneSec);
    ++FReports;
    FLastReportMs = now;
    ShowFile(now, true);
    ShowRun(now, true);
}

void TTimeLeft::FileDone(qint64 nowMs) {
    if (!FActive)
        return;
    Touch(nowMs);
    const qint64 now = FLastEventMs;
    FinishCurrent(now, FDurationSec > 0 ? FDurationSec : FDoneSec);
    ShowRun(now, true);
}

void TTimeLeft::Touch(qint64 nowMs) {
    // A clock that steps back would count figures up; time never runs backwards here.
    FLastEventMs = std::max(FLastEventMs, nowMs);
}

void TTimeLeft::FinishCurrent(qint64 nowMs, double audioSec) {
    const qint64 wallMs = nowMs - FFileStartMs;
    std::optional<double> startupMs;
    if (FileSteady() && audioSec > 0) {
        // What the file cost beyond its audio at its speed: loading the model before the first
        // report, writing the output after the last.
        const double work = audioSec / *FFit.Slope();
        startupMs =
            std::clamp(static_cast<double>(wallMs) - work, 0.0, static_cast<double>(wallMs));
    }
    AddFinished({audioSec, wallMs, startupMs});
    FActive = false;
    FFileShown.Hide();
}

void TTimeLeft::AddFinished(const TFinishedFile& file) {
    if (file.AudioSec > 0) {
        ++FFinished.AudioFiles;
        FFinished.AudioSec += file.AudioSec;
    }
    if (file.StartupMs) {
        ++FFinished.Startups;
        FFinished.StartupMs += *file.StartupMs;
        const double work = static_cast<double>(file.WallMs) - *file.StartupMs;
        if (file.AudioSec > 0 && work > 0) {
            FFinished.MeasuredAudioSec += file.AudioSec;
            FFinished.MeasuredWorkMs += work;
        }
        return;
    }
    FUnmeasured.append(file);
    if (FUnmeasured.size() > UnmeasuredKept) {
        const TFinishedFile oldest = FUnmeasured.takeFirst();
        if (oldest.AudioSec > 0) {
            ++FFinished.FoldedFiles;
            FFinished.FoldedAudioSec += oldest.AudioSec;
            FFinished.FoldedWallMs += static_cast<double>(oldest.WallMs);
        }
    }
}

void TTimeLeft::ShowFile(qint64 nowMs, bool limitRise) {
    const std::optional<double> end = FileEndMs();
    if (!end)
        return;
    // The file's first figure is limited by the run's: the run figure never jumps to it.
    if (limitRise && !FFileShown.Shown())
        if (const std::optional<qint64> run = FRunShown.At(nowMs))
            FFileShown.Seed(static_cast<double>(*run), nowMs);
    FFileShown.Show(*end - static_cast<double>(nowMs), nowMs, limitRise);
}

void TTimeLeft::ShowRun(qint64 nowMs, bool limitRise) {
    const std::optional<double> raw = RunRawLeftMs(nowMs);
    if (raw)
        FRunShown.Show(*raw, nowMs, limitRise);
    else if (!limitRise)
        FRunShown.Hide();
}

// --- TTimeLeft: estimates ----------------------------------------------------------------------

bool TTimeLeft::FileSteady() const {
    return FActive && FDurationSec > 0 && FDoneSec >= MinShareDone * FDurationSec &&
           FReports >= MinReports && FLastReportMs - FFileStartMs >= MinElapsedMs &&
           FFit.SpanMs() >= MinSpanMs && FFit.Slope().has_value();
}

std::optional<double> TTimeLeft::FileEndMs() const {
    if (!FileSteady())
        return std::nullopt;
    // Counted from the newest report's audio, not from the fitted line: whisper-cli reports a
    // window's segments when the whole window is done, so the newest end is where it really is.
    const double audioLeft = std::max(0.0, FDurationSec - FDoneSec);
    return static_cast<double>(FLastReportMs) + audioLeft / *FFit.Slope();
}

std::optional<double> TTimeLeft::CurrentStartupMs() const {
    if (!FileSteady())
        return std::nullopt;
    const double elapsed = static_cast<double>(FLastReportMs - FFileStartMs);
    return std::clamp(elapsed - FDoneSec / *FFit.Slope(), 0.0, elapsed);
}

std::optional<TTimeLeft::TRunModel> TTimeLeft::RunModel() const {
    const std::optional<double> currentStartup = CurrentStartupMs();
    const double startupSum = FFinished.StartupMs + currentStartup.value_or(0.0);
    const int startupCount = FFinished.Startups + (currentStartup ? 1 : 0);
    const double startup = startupCount > 0 ? startupSum / startupCount : 0.0;

    double audio = FFinished.MeasuredAudioSec;
    double work = FFinished.MeasuredWorkMs;
    for (const TFinishedFile& file : FUnmeasured) {
        const double fileWork = static_cast<double>(file.WallMs) - startup;
        if (file.AudioSec > 0 && fileWork > 0) {
            audio += file.AudioSec;
            work += fileWork;
        }
    }
    if (const double folded = FFinished.FoldedWallMs - FFinished.FoldedFiles * startup;
        folded > 0) {
        audio += FFinished.FoldedAudioSec;
        work += folded;
    }
    if (currentStartup) {
        const double fileWork = static_cast<double>(FLastReportMs - FFileStartMs) - *currentStartup;
        if (fileWork > 0) {
            audio += FDoneSec;
            work += fileWork;
        }
    }
    if (!(audio > 0 && work > 0))
        return std::nullopt;
    return TRunModel{audio / work, startup};
}

std::optional<double> TTimeLeft::AverageKnownDuration() const {
    double sum = 0;
    int count = 0;
    const auto add = [&](double seconds) {
        if (seconds > 0) {
            sum += seconds;
            ++count;
        }
    };
    sum += FToCome.KnownSeconds;
    count += FToCome.Known;
    sum += FFinished.AudioSec;
    count += FFinished.AudioFiles;
    if (FActive)
        add(FDurationSec);
    if (count == 0)
        return std::nullopt;
    return sum / count;
}

std::optional<double> TTimeLeft::RunRawLeftMs(qint64 nowMs) const {
    const std::optional<TRunModel> model = RunModel();
    if (!model)
        return std::nullopt;
    const std::optional<double> average = AverageKnownDuration();
    const auto audioOf = [&](double seconds) -> std::optional<double> {
        return seconds > 0 ? std::optional<double>(seconds) : average;
    };

    double left = 0;
    if (FActive) {
        if (const std::optional<qint64> shown = FFileShown.At(nowMs)) {
            left += static_cast<double>(*shown);
        } else {
            // Not steady yet: the run's speed stands in for the file's own.
            const std::optional<double> audio = audioOf(FDurationSec);
            if (!audio)
                return std::nullopt;
            const double work = std::max(0.0, *audio - FDoneSec) / model->Speed;
            const double end = FReports > 0
                                   ? static_cast<double>(FLastReportMs) + work
                                   : static_cast<double>(FFileStartMs) + model->StartupMs + work;
            left += std::max(0.0, end - static_cast<double>(nowMs));
        }
    }
    const int unknown = FToCome.Files - FToCome.Known;
    if (unknown > 0 && !average)
        return std::nullopt;
    const double audioToCome = FToCome.KnownSeconds + (unknown > 0 ? unknown * *average : 0.0);
    left += FToCome.Files * model->StartupMs + audioToCome / model->Speed;
    return left;
}

std::optional<qint64> TTimeLeft::FileLeftMs(qint64 nowMs) const {
    if (!FActive)
        return std::nullopt;
    return FFileShown.At(nowMs);
}

std::optional<qint64> TTimeLeft::RunLeftMs(qint64 nowMs) const {
    const std::optional<qint64> run = FRunShown.At(nowMs);
    if (!run)
        return std::nullopt;
    return std::max(*run, FileLeftMs(nowMs).value_or(0));
}

bool TTimeLeft::RunIsApproximate() const {
    if (FActive && FDurationSec <= 0)
        return true;
    return FToCome.Known < FToCome.Files;
}

QString TTimeLeft::Format(qint64 ms) {
    const qint64 seconds = ms <= 0 ? 0 : ms / 1000 + (ms % 1000 != 0 ? 1 : 0);
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds / 60 % 60;
    const qint64 rest = seconds % 60;
    const QLatin1Char zero('0');
    if (hours > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(hours)
            .arg(minutes, 2, 10, zero)
            .arg(rest, 2, 10, zero);
    return QStringLiteral("%1:%2").arg(minutes).arg(rest, 2, 10, zero);
}
