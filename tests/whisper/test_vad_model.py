#!/usr/bin/env python3
"""tools/silero-vad-to-ggml.py: what it writes and what it refuses.

    test_vad_model.py CONVERTER [REAL_ONNX]

An ONNX file with the Silero VAD initializers (made here, with values that differ per tensor and per
element) is converted and the result read back the way whisper.cpp's VAD loader reads it: header,
then per tensor its dimensions, name, element type and data. Every value must come back where the
loader's arithmetic expects it, so a transposed kernel or re-ordered LSTM gate fails. A file lacking
a tensor, or holding one of another shape, must be refused with a message naming the tensor, exit
code 1 and no file in the output folder. With REAL_ONNX (the published weights) that file is
converted and read back too.

Exit code 77 (CTest's skip) when Debian's onnx or numpy module is missing.
"""

import os
import resource
import signal
import struct
import subprocess
import sys
import tempfile
import unittest

try:
    import numpy as np
    import onnx
    from onnx import helper, numpy_helper
except ImportError as e:
    print(f"SKIP: the Python module '{e.name}' is missing (Debian: python3-onnx, python3-numpy)")
    sys.exit(77)

CONVERTER = None
REAL_ONNX = None

# The initializers of the 16 kHz network (PyTorch order) and what the recognizer's loader declares
# for each: ggml dimensions (fastest first) and element type (0 = f32, 1 = f16).
TENSORS = [("stft.forward_basis_buffer", (258, 1, 256), (256, 1, 258), 1)]
for _i, (_cin, _cout) in enumerate([(129, 128), (128, 64), (64, 64), (64, 128)]):
    TENSORS.append((f"encoder.{_i}.reparam_conv.weight", (_cout, _cin, 3), (3, _cin, _cout), 1))
    TENSORS.append((f"encoder.{_i}.reparam_conv.bias", (_cout,), (_cout,), 0))
TENSORS += [
    ("decoder.rnn.weight_ih", (512, 128), (128, 512), 0),
    ("decoder.rnn.weight_hh", (512, 128), (128, 512), 0),
    ("decoder.rnn.bias_ih", (512,), (512,), 0),
    ("decoder.rnn.bias_hh", (512,), (512,), 0),
    ("decoder.decoder.2.weight", (1, 128, 1), (128, 1), 1),
    ("decoder.decoder.2.bias", (1,), (1,), 0),
]


def synthetic_arrays():
    # Distinct values per tensor and per element, all exact in half precision, so any move of an
    # element shows and f16 rounding does not blur the comparison.
    arrays = {}
    for n, (key, shape, _, _) in enumerate(TENSORS):
        count = int(np.prod(shape))
        values = ((np.arange(count) % 1024) - 512) / 256.0 + n
        arrays[key] = values.reshape(shape).astype(np.float32)
    return arrays


def write_onnx(path, arrays, prefix="model."):
    inits = [numpy_helper.from_array(a, prefix + k) for k, a in arrays.items()]
    # A graph that only passes its input on: the converter reads initializers, not the graph.
    graph = helper.make_graph(
        [helper.make_node("Identity", ["input"], ["output"])], "silero",
        [helper.make_tensor_value_info("input", onnx.TensorProto.FLOAT, [1, 512])],
        [helper.make_tensor_value_info("output", onnx.TensorProto.FLOAT, [1, 512])],
        initializer=inits)
    onnx.save(helper.make_model(graph), path)


def read_ggml_vad(path):
    """Reads the file as whisper.cpp's whisper_vad_init_with_params does."""
    with open(path, "rb") as f:
        data = f.read()
    at = 0

    def i32(n=1):
        nonlocal at
        values = struct.unpack_from("<" + "i" * n, data, at)
        at += 4 * n
        return values if n > 1 else values[0]

    header = {"magic": i32()}
    length = i32()
    header["type"] = data[at:at + length].decode()
    at += length
    header["version"] = i32(3)
    header["window"], header["context"] = i32(2)
    layers = i32()
    header["layers"] = [i32(3) for _ in range(layers)]
    header["lstm"] = i32(2)
    header["final"] = i32(2)
    tensors = {}
    while at < len(data):
        n_dims, name_length, ftype = i32(3)
        dims = i32(n_dims) if n_dims > 1 else (i32(),)
        name = data[at:at + name_length].decode()
        at += name_length
        count = int(np.prod(dims))
        dtype = "<f2" if ftype == 1 else "<f4"
        values = np.frombuffer(data, dtype=dtype, count=count, offset=at)
        at += values.nbytes
        # ggml's dimension 0 is the fastest: numpy's shape is the reverse.
        tensors[name] = (tuple(dims), ftype, values.reshape(tuple(reversed(dims))))
    return header, tensors


def convert(source, target, file_size_limit=None):
    def limit():
        # Writes past the limit then fail with EFBIG instead of killing the process.
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (file_size_limit, file_size_limit))

    return subprocess.run([sys.executable, CONVERTER, source, target],
                          capture_output=True, text=True, timeout=120,
                          preexec_fn=limit if file_size_limit else None)


class ConverterTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.out_dir = os.path.join(self.dir.name, "out")
        os.mkdir(self.out_dir)
        self.target = os.path.join(self.out_dir, "ggml-silero-vad.bin")

    def check_model(self, path, arrays):
        header, tensors = read_ggml_vad(path)
        self.assertEqual(header["magic"], 0x67676D6C)
        self.assertEqual(header["type"], "silero-16k")
        self.assertEqual((header["window"], header["context"]), (512, 64))
        self.assertEqual(header["layers"],
                         [(129, 128, 3), (128, 64, 3), (64, 64, 3), (64, 128, 3)])
        self.assertEqual(header["lstm"], (128, 128))
        self.assertEqual(header["final"], (128, 1))
        self.assertEqual(sorted(tensors), sorted("_model." + t[0] for t in TENSORS))
        for key, _, dims, ftype in TENSORS:
            with self.subTest(tensor=key):
                got_dims, got_type, values = tensors["_model." + key]
                self.assertEqual(got_dims, dims)
                self.assertEqual(got_type, ftype)
                expected = arrays[key].reshape(values.shape)
                if ftype == 1:
                    expected = expected.astype(np.float16)
                np.testing.assert_array_equal(values, expected)

    def test_writes_what_the_loader_reads(self):
        arrays = synthetic_arrays()
        source = os.path.join(self.dir.name, "silero.onnx")
        write_onnx(source, arrays)
        result = convert(source, self.target)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(os.listdir(self.out_dir), ["ggml-silero-vad.bin"])
        self.check_model(self.target, arrays)
        # The LSTM stays in PyTorch's gate order (input, forget, cell, output), which is the
        # order the recognizer slices: the second quarter of the input weights is the forget gate.
        _, tensors = read_ggml_vad(self.target)
        forget = tensors["_model.decoder.rnn.weight_ih"][2][128:256]
        np.testing.assert_array_equal(forget, arrays["decoder.rnn.weight_ih"][128:256])

    def test_takes_the_underscore_prefix_too(self):
        arrays = synthetic_arrays()
        source = os.path.join(self.dir.name, "silero.onnx")
        write_onnx(source, arrays, prefix="_model.")
        result = convert(source, self.target)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.check_model(self.target, arrays)

    def assert_refused(self, arrays, named):
        source = os.path.join(self.dir.name, "mutilated.onnx")
        write_onnx(source, arrays)
        result = convert(source, self.target)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn(f"'model.{named}'", result.stderr)
        self.assertIn("no model written", result.stderr)
        self.assertNotIn("Traceback", result.stderr)
        self.assertEqual(os.listdir(self.out_dir), [])
        return result.stderr

    def test_refuses_a_missing_tensor(self):
        for key, _, _, _ in TENSORS:
            with self.subTest(removed=key):
                arrays = synthetic_arrays()
                del arrays[key]
                self.assert_refused(arrays, key)

    def test_refuses_a_tensor_of_another_shape(self):
        for key, shape, _, _ in TENSORS:
            # The same number of elements in another arrangement, and one element more.
            for other in (tuple(reversed(shape)), shape[:-1] + (shape[-1] + 1,)):
                if other == shape:
                    continue
                with self.subTest(tensor=key, shape=other):
                    arrays = synthetic_arrays()
                    arrays[key] = np.zeros(other, dtype=np.float32)
                    message = self.assert_refused(arrays, key)
                    self.assertIn(str(list(other)), message)

    def test_a_write_failing_halfway_leaves_no_file(self):
        source = os.path.join(self.dir.name, "silero.onnx")
        write_onnx(source, synthetic_arrays())
        result = convert(source, self.target, file_size_limit=100_000)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("cannot write", result.stderr)
        self.assertEqual(os.listdir(self.out_dir), [])

    def test_refuses_what_is_not_onnx(self):
        source = os.path.join(self.dir.name, "not.onnx")
        with open(source, "wb") as f:
            f.write(b"GGUF this is not a protobuf message")
        result = convert(source, self.target)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("not a readable ONNX file", result.stderr)
        self.assertEqual(os.listdir(self.out_dir), [])

    def test_converts_the_published_weights(self):
        if not REAL_ONNX or not os.path.isfile(REAL_ONNX):
            self.skipTest("the published ONNX file is not in the cache (build silero_vad_model)")
        model = onnx.load(REAL_ONNX)
        arrays = {}
        for init in model.graph.initializer:
            if init.name.startswith("model."):
                arrays[init.name[len("model."):]] = numpy_helper.to_array(init)
        result = convert(REAL_ONNX, self.target)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.check_model(self.target, arrays)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    CONVERTER = sys.argv[1]
    REAL_ONNX = sys.argv[2] if len(sys.argv) > 2 else None
    unittest.main(argv=sys.argv[:1], verbosity=2)
