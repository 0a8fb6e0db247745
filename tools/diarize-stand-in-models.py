#!/usr/bin/env python3
"""Writes stand-in speaker models for tests and benchmarks: ONNX files with the inputs, outputs
and metadata of the published ones (pyannote segmentation-3.0 as sherpa-onnx exports it, and a
WeSpeaker embedding model), a few KB each, built with python3-onnx.

Their weights are set by hand, not learnt, so that the two voices of the test fixture (a low and a
high espeak-ng voice) are told apart and turn boundaries land where the voices change:

  segmentation: per 991-sample frame (shift 270, as the real model) the share of energy between
                50 and 110 Hz, where only the low voice has its pitch, and the frame's loudness,
                smoothed over 15 frames -> silence / speaker 1 / speaker 2 logits (powerset of 7);
  embedding:    the mean of the 80 filter-bank channels over time, centred, first 32 channels.

Label accuracy on real speech is that of the published models, never of these.

usage: diarize-stand-in-models.py OUTDIR [--broken]
  writes OUTDIR/segmentation.onnx and OUTDIR/embedding.onnx; with --broken also
  OUTDIR/garbage.onnx (random bytes) and OUTDIR/no-metadata.onnx (a segmentation model without
  the metadata sherpa-onnx requires).
"""
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = 13
WINDOW = 160000
FIELD = 991
SHIFT = 270
FRAMES = (WINDOW - FIELD) // SHIFT + 1  # 589
RATE = 16000


def const(name, array):
    return numpy_helper.from_array(np.asarray(array, dtype=np.float32), name)


def save(graph, path, metadata):
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)],
                              producer_name="veltrino stand-in")
    model.ir_version = 7
    for key, value in metadata.items():
        entry = model.metadata_props.add()
        entry.key = key
        entry.value = str(value)
    onnx.checker.check_model(model)
    tmp = path + ".partial"
    onnx.save(model, tmp)
    os.replace(tmp, path)


def segmentation(path, with_metadata=True):
    t = (np.arange(FIELD) - FIELD / 2) / RATE
    window = np.hanning(FIELD)
    kernels = []
    for f in (55, 65, 75, 85, 95, 105):
        kernels.append(window * np.cos(2 * np.pi * f * t))
        kernels.append(window * np.sin(2 * np.pi * f * t))
    low = np.stack(kernels)[:, None, :]
    ones = np.ones((1, 1, FIELD))
    # Columns: silence, speaker 1, speaker 2, speaker 3, {1,2}, {1,3}, {2,3}; rows: features
    # (low-band share, loudness, 1).
    silence_loudness = np.log(0.05)
    share = -2.5
    weights = np.zeros((3, 7))
    weights[:, 0] = [0, -4, 4 * silence_loudness]
    weights[:, 1] = [1, 0, -share]
    weights[2, 3:] = -100
    nodes = [
        helper.make_node("Conv", ["x", "low"], ["bands"], strides=[SHIFT]),
        helper.make_node("Mul", ["bands", "bands"], ["bands2"]),
        helper.make_node("ReduceSum", ["bands2", "axis1"], ["lowEnergy"], keepdims=1),
        helper.make_node("Mul", ["x", "x"], ["x2"]),
        helper.make_node("Conv", ["x2", "ones"], ["energy"], strides=[SHIFT]),
        helper.make_node("Add", ["lowEnergy", "eps"], ["lowEnergyE"]),
        helper.make_node("Add", ["energy", "eps"], ["energyE"]),
        helper.make_node("Log", ["lowEnergyE"], ["logLow"]),
        helper.make_node("Log", ["energyE"], ["logEnergy"]),
        helper.make_node("Sub", ["logLow", "logEnergy"], ["lowShare"]),
        helper.make_node("AveragePool", ["lowShare"], ["lowShareS"], kernel_shape=[15],
                         pads=[7, 7], count_include_pad=0),
        helper.make_node("AveragePool", ["logEnergy"], ["loudness"], kernel_shape=[15],
                         pads=[7, 7], count_include_pad=0),
        helper.make_node("Mul", ["loudness", "zero"], ["zeros"]),
        helper.make_node("Add", ["zeros", "one"], ["bias"]),
        helper.make_node("Concat", ["lowShareS", "loudness", "bias"], ["features"], axis=1),
        helper.make_node("Transpose", ["features"], ["framesFirst"], perm=[0, 2, 1]),
        helper.make_node("MatMul", ["framesFirst", "weights"], ["logits"]),
        helper.make_node("LogSoftmax", ["logits"], ["y"], axis=-1),
    ]
    graph = helper.make_graph(
        nodes, "segmentation",
        [helper.make_tensor_value_info("x", TensorProto.FLOAT, ["N", 1, WINDOW])],
        [helper.make_tensor_value_info("y", TensorProto.FLOAT, ["N", FRAMES, 7])],
        [const("low", low), const("ones", ones), const("eps", [1e-6]), const("zero", [0.0]),
         const("one", [1.0]), const("weights", weights),
         numpy_helper.from_array(np.array([1], dtype=np.int64), "axis1")])
    metadata = {"model_type": "pyannote-segmentation-3.0", "version": 1, "sample_rate": RATE,
                "window_size": WINDOW, "receptive_field_size": FIELD,
                "receptive_field_shift": SHIFT, "num_speakers": 3, "powerset_max_classes": 2,
                "num_classes": 7}
    save(graph, path, metadata if with_metadata else {})


def embedding(path):
    dim = 32
    select = np.zeros((80, dim))
    select[np.arange(dim), np.arange(dim)] = 1
    nodes = [
        helper.make_node("ReduceMean", ["x"], ["mean"], axes=[1], keepdims=0),
        helper.make_node("ReduceMean", ["mean"], ["level"], axes=[1], keepdims=1),
        helper.make_node("Sub", ["mean", "level"], ["centred"]),
        helper.make_node("MatMul", ["centred", "select"], ["embedding"]),
    ]
    graph = helper.make_graph(
        nodes, "embedding",
        [helper.make_tensor_value_info("x", TensorProto.FLOAT, ["N", "T", 80])],
        [helper.make_tensor_value_info("embedding", TensorProto.FLOAT, ["N", dim])],
        [const("select", select)])
    save(graph, path, {"framework": "wespeaker", "output_dim": dim, "sample_rate": RATE,
                       "normalize_samples": 0, "language": "English",
                       "url": "stand-in, not a published model", "comment": "stand-in"})


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    segmentation(os.path.join(folder, "segmentation.onnx"))
    embedding(os.path.join(folder, "embedding.onnx"))
    if "--broken" in sys.argv[2:]:
        with open(os.path.join(folder, "garbage.onnx"), "wb") as f:
            f.write(np.random.default_rng(33).bytes(4096))
        segmentation(os.path.join(folder, "no-metadata.onnx"), with_metadata=False)


if __name__ == "__main__":
    main()
