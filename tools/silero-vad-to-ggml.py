#!/usr/bin/env python3
"""Converts the Silero VAD network from an ONNX file to the ggml VAD model whisper-cli reads.

    silero-vad-to-ggml.py INPUT.onnx OUTPUT.bin [--model-version X.Y.Z]

INPUT is the 16 kHz export of Silero VAD v5 (silero_vad_16k_op15.onnx). OUTPUT is what
`whisper-cli --vad -vm OUTPUT` loads. Needs the onnx and numpy Python modules (Debian:
python3-onnx, python3-numpy).

The ONNX export keeps the PyTorch parameters as graph initializers (named "model.<module>...")
and does its own re-arranging inside the graph: the LSTM gates are sliced from PyTorch's
input/forget/cell/output order into ONNX's input/output/forget/cell order at run time. The
recognizer's LSTM reads PyTorch's order, so the initializers are taken as they are: renamed, checked
against the shapes the recognizer's loader declares, and written in the element types it declares
(half floats for the convolution kernels, single floats for biases and the LSTM).

An input that lacks a needed tensor or holds one of another shape is refused with a message on
stderr and exit code 1; the output is written to a temporary file and renamed only when complete,
so a refused or failed run leaves no output file behind.
"""

import argparse
import os
import struct
import sys
import tempfile

GGML_MAGIC = 0x67676D6C
MODEL_TYPE = "silero-16k"
# The ONNX file carries no release number; its interface (a 2x128 "state" input, re-parametrised
# encoder convolutions) is that of the fifth Silero VAD generation.
DEFAULT_VERSION = "5.0.0"
WINDOW_SAMPLES = 512  # samples per probability at 16 kHz
CONTEXT_SAMPLES = 64

F32 = 0
F16 = 1


class Tensor:
    """One tensor the recognizer's loader expects: its ggml name, the shape the ONNX initializer
    must have (PyTorch order), the ggml dimensions it is written with, and its element type."""

    def __init__(self, key, onnx_shape, ggml_dims, ftype):
        self.key = key
        self.onnx_shape = tuple(onnx_shape)
        self.ggml_dims = list(ggml_dims)
        self.ftype = ftype

    @property
    def ggml_name(self):
        return "_model." + self.key


def expected_tensors():
    """In the order the recognizer's loader declares them. ggml lists dimensions fastest first,
    the reverse of numpy's order, so the row-major data needs no transposing."""
    tensors = [Tensor("stft.forward_basis_buffer", (258, 1, 256), (256, 1, 258), F16)]
    channels = [(129, 128), (128, 64), (64, 64), (64, 128)]
    for i, (c_in, c_out) in enumerate(channels):
        prefix = f"encoder.{i}.reparam_conv."
        tensors.append(Tensor(prefix + "weight", (c_out, c_in, 3), (3, c_in, c_out), F16))
        tensors.append(Tensor(prefix + "bias", (c_out,), (c_out,), F32))
    for name in ("weight_ih", "weight_hh"):
        tensors.append(Tensor("decoder.rnn." + name, (512, 128), (128, 512), F32))
    for name in ("bias_ih", "bias_hh"):
        tensors.append(Tensor("decoder.rnn." + name, (512,), (512,), F32))
    # A 1x1 convolution from 128 channels to one: the loader declares it as [128, 1].
    tensors.append(Tensor("decoder.decoder.2.weight", (1, 128, 1), (128, 1), F16))
    tensors.append(Tensor("decoder.decoder.2.bias", (1,), (1,), F32))
    return tensors


class Refused(Exception):
    pass


def load_initializers(path):
    try:
        import numpy  # noqa: F401  (numpy_helper needs it; a clear message beats a traceback)
        import onnx
        from onnx import numpy_helper
    except ImportError as e:
        raise Refused(f"the Python module '{e.name}' is missing (Debian: python3-onnx, "
                      "python3-numpy); run this script with the system's /usr/bin/python3")
    try:
        model = onnx.load(path)
    except FileNotFoundError:
        raise Refused("no such file")
    except Exception as e:  # onnx raises protobuf's DecodeError and others for a bad file
        raise Refused(f"not a readable ONNX file ({e})")
    return {init.name: numpy_helper.to_array(init) for init in model.graph.initializer}


def find(initializers, key):
    # PyTorch exports name the wrapped module "model." or "_model." depending on the wrapper.
    for prefix in ("model.", "_model."):
        if prefix + key in initializers:
            return initializers[prefix + key]
    return None


def collect(initializers, tensors):
    """Returns the arrays in the order of `tensors`, or raises Refused naming every problem."""
    import numpy as np

    problems = []
    arrays = []
    for t in tensors:
        a = find(initializers, t.key)
        if a is None:
            problems.append(f"tensor 'model.{t.key}' is missing")
        elif a.shape != t.onnx_shape:
            problems.append(f"tensor 'model.{t.key}' has shape {list(a.shape)}, "
                            f"expected {list(t.onnx_shape)}")
        elif not np.issubdtype(a.dtype, np.floating):
            problems.append(f"tensor 'model.{t.key}' holds {a.dtype}, expected floating point")
        elif not np.all(np.isfinite(a)):
            problems.append(f"tensor 'model.{t.key}' holds values that are not finite")
        arrays.append(a)
    if problems:
        raise Refused("not the 16 kHz Silero VAD network the recognizer expects:\n  "
                      + "\n  ".join(problems))
    return arrays


def hparams(arrays, tensors):
    """The loader's header values, read from the (already checked) shapes."""
    by_key = dict(zip((t.key for t in tensors), arrays))
    layers = []
    for i in range(4):
        c_out, c_in, kernel = by_key[f"encoder.{i}.reparam_conv.weight"].shape
        layers.append((c_in, c_out, kernel))
    hidden4, lstm_in = by_key["decoder.rnn.weight_ih"].shape
    final_out, final_in, _ = by_key["decoder.decoder.2.weight"].shape
    return layers, lstm_in, hidden4 // 4, final_in, final_out


def write_model(out, arrays, tensors, version):
    import numpy as np

    def i32(*values):
        out.write(struct.pack("<" + "i" * len(values), *values))

    i32(GGML_MAGIC)
    model_type = MODEL_TYPE.encode()
    i32(len(model_type))
    out.write(model_type)
    i32(*version)
    i32(WINDOW_SAMPLES, CONTEXT_SAMPLES)
    layers, lstm_in, lstm_hidden, final_in, final_out = hparams(arrays, tensors)
    i32(len(layers))
    for layer in layers:
        i32(*layer)
    i32(lstm_in, lstm_hidden, final_in, final_out)

    for t, a in zip(tensors, arrays):
        name = t.ggml_name.encode()
        i32(len(t.ggml_dims), len(name), t.ftype)
        i32(*t.ggml_dims)
        out.write(name)
        dtype = "<f2" if t.ftype == F16 else "<f4"
        out.write(np.ascontiguousarray(a, dtype=dtype).tobytes())


def parse_version(text):
    parts = text.split(".")
    if len(parts) != 3 or not all(p.isdigit() for p in parts):
        raise argparse.ArgumentTypeError(f"'{text}' is not a version like 5.0.0")
    return tuple(int(p) for p in parts)


def convert(source, target, version):
    tensors = expected_tensors()
    arrays = collect(load_initializers(source), tensors)
    folder = os.path.dirname(os.path.abspath(target))
    fd, temp = tempfile.mkstemp(prefix=".silero-vad-", suffix=".partial", dir=folder)
    try:
        with os.fdopen(fd, "wb") as out:
            write_model(out, arrays, tensors, version)
        os.chmod(temp, 0o644)
        os.replace(temp, target)
    except BaseException:
        os.unlink(temp)
        raise


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("input", help="Silero VAD ONNX file (silero_vad_16k_op15.onnx)")
    parser.add_argument("output", help="ggml VAD model file to write")
    parser.add_argument("--model-version", type=parse_version, default=DEFAULT_VERSION,
                        help=f"version written into the model header (default {DEFAULT_VERSION})")
    args = parser.parse_args(argv)
    try:
        convert(args.input, args.output, args.model_version)
    except Refused as e:
        print(f"silero-vad-to-ggml: {args.input}: {e}", file=sys.stderr)
        print("silero-vad-to-ggml: no model written", file=sys.stderr)
        return 1
    except OSError as e:
        print(f"silero-vad-to-ggml: cannot write {args.output}: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
