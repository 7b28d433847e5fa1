// Velmar.Result against the library's one list of result codes, as the C compiler reads it.

using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using NUnit.Framework;

namespace Velmar.Tests
{
    [TestFixture]
    public class ResultTest
    {
        // Lines "NAME<TAB>VALUE<TAB>DESCRIPTION" from the generator's --table, then the
        // description of an unlisted code on a line named "(unlisted)".
        private static List<string[]> Table()
        {
            string path = Environment.GetEnvironmentVariable("VELMAR_RESULT_CODE_TABLE");
            if (string.IsNullOrEmpty(path) || !File.Exists(path))
            {
                throw new InvalidOperationException(
                    "VELMAR_RESULT_CODE_TABLE must name the table of the result codes");
            }
            return File.ReadAllLines(path).Select(l => l.Split('\t')).ToList();
        }

        [Test]
        public void EveryCodeOfTheListHasItsNameValueAndDescription()
        {
            List<string[]> table = Table();
            string[] unlisted = table.Last();
            Assert.AreEqual("(unlisted)", unlisted[0]);
            List<string[]> codes = table.Take(table.Count - 1).ToList();
            Assert.Greater(codes.Count, 50);
            Assert.AreEqual(typeof(int), Enum.GetUnderlyingType(typeof(Result)));

            foreach (string[] code in codes)
            {
                Assert.AreEqual(3, code.Length, string.Join("|", code));
                StringAssert.StartsWith("VELMAR_", code[0]);
                string name = code[0].Substring("VELMAR_".Length);
                int value = int.Parse(code[1]);
                Result parsed;
                Assert.IsTrue(Enum.TryParse(name, false, out parsed), name + " is not in Result");
                Assert.AreEqual(value, (int)parsed, name);
                Assert.AreEqual(name, ((Result)value).ToString());
                Assert.AreEqual(code[2], ((Result)value).Description(), name);
                Assert.AreEqual(value < 0, ((Result)value).IsError(), name);
            }
            // Nothing in the enum that the list does not have.
            CollectionAssert.AreEquivalent(codes.Select(c => c[0].Substring("VELMAR_".Length)),
                                           Enum.GetNames(typeof(Result)));

            Result unknown = (Result)int.Parse(unlisted[1]);
            Assert.IsFalse(Enum.IsDefined(typeof(Result), unknown));
            Assert.AreEqual(unlisted[2], unknown.Description());
        }
    }
}
