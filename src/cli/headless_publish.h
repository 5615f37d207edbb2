// SPDX-License-Identifier: GPL-3.0-or-later
// The last step of a headless conversion: its four files and its preview,
// already in memory, published into the job's output folder all or nothing.
#pragma once

#include "cli/headless_conversion.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// `skinFiles` holds the bytes of outputFileNames(job.skinName), in that
// order; `preview` the PNG, used only when the job asks for one. On failure
// one line naming the file as the user gave it and the system's reason, and
// the output folder and the preview path hold what they held before.
// Staging folders left alone in the output folder are named in `warnings`.
// For a job that failed before it published: what a killed run left in its
// output folder is finished (see publish::settleFolder); what cannot be is
// said in `warnings`.
void settleJobOutputs(const ThemeJob& job, QStringList& warnings);

std::optional<QString> publishJobOutputs(const ThemeJob& job, const std::vector<std::span<const std::uint8_t>>& skinFiles,
                                         std::span<const std::uint8_t> preview, QStringList* warnings = nullptr);

inline std::span<const std::uint8_t> bytesOf(const QByteArray& bytes)
{
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}
