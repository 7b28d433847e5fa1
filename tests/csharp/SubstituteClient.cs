// The substitute desktop client as a program on the bridge's port 3216, driven through its
// console's JSON API, and the installation record that makes the SDK find it.

using System;
using System.Collections;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Net;
using System.Text;
using System.Web.Script.Serialization;

namespace Velmar.Tests
{
    /// <summary>A folder of the test's own under the system's temporary folder.</summary>
    internal sealed class TemporaryDirectory : IDisposable
    {
        public readonly string Path;

        public TemporaryDirectory()
        {
            Path = System.IO.Path.Combine(System.IO.Path.GetTempPath(),
                                          "velmar-csharp-test-" + Guid.NewGuid().ToString("N"));
            Directory.CreateDirectory(Path);
        }

        public void Dispose()
        {
            try
            {
                Directory.Delete(Path, true);
            }
            catch (IOException)
            {
            }
        }
    }

    /// <summary>
    /// velmar-client started with a scenario, on port 3216 and with its console on a free port.
    /// The SDK finds it through the installation record in XDG_CONFIG_HOME, which this class
    /// points at a folder of its own, and sees it running through the process it announces there.
    /// </summary>
    internal sealed class SubstituteClient : IDisposable
    {
        private readonly TemporaryDirectory folder = new TemporaryDirectory();
        private readonly Process process;
        private readonly string console;
        private readonly string token;
        private readonly JavaScriptSerializer json = new JavaScriptSerializer();

        /// <summary>The program, from the environment the test runs in.</summary>
        public static string Program
        {
            get
            {
                string program = Environment.GetEnvironmentVariable("VELMAR_CLIENT");
                if (string.IsNullOrEmpty(program) || !File.Exists(program))
                {
                    throw new InvalidOperationException(
                        "VELMAR_CLIENT must name the substitute client program");
                }
                return program;
            }
        }

        /// <summary>
        /// Points XDG_CONFIG_HOME at a folder without an installation record: the SDK then finds
        /// no client. Returns the folder, which the caller disposes.
        /// </summary>
        public static TemporaryDirectory WithoutRecord()
        {
            TemporaryDirectory empty = new TemporaryDirectory();
            Environment.SetEnvironmentVariable("XDG_CONFIG_HOME", empty.Path);
            return empty;
        }

        public SubstituteClient(string scenarioJson)
        {
            string record = Path.Combine(folder.Path, "velmar");
            Directory.CreateDirectory(record);
            File.WriteAllText(Path.Combine(record, "registry"), "ClientPath=" + Program + "\n");
            string scenario = Path.Combine(folder.Path, "scenario.json");
            File.WriteAllText(scenario, scenarioJson);
            Environment.SetEnvironmentVariable("XDG_CONFIG_HOME", folder.Path);

            ProcessStartInfo start = new ProcessStartInfo(Program,
                                                          "--port 3216 --console 0 --scenario \"" +
                                                              scenario + "\"");
            start.UseShellExecute = false;
            start.RedirectStandardOutput = true;
            start.EnvironmentVariables["XDG_CONFIG_HOME"] = folder.Path;
            process = Process.Start(start);
            string listening = process.StandardOutput.ReadLine();
            string address = process.StandardOutput.ReadLine();
            if (listening == null || !listening.StartsWith("listening on 127.0.0.1:3216") ||
                address == null || !address.StartsWith("console at "))
            {
                Dispose();
                throw new InvalidOperationException("velmar-client did not start: '" + listening +
                                                    "', '" + address + "'");
            }
            // "console at http://127.0.0.1:PORT/?token=TOKEN"
            string url = address.Substring("console at ".Length);
            int query = url.IndexOf("/?token=", StringComparison.Ordinal);
            console = url.Substring(0, query);
            token = url.Substring(query + "/?token=".Length);
        }

        public void Dispose()
        {
            if (process != null)
            {
                try
                {
                    if (!process.HasExited) process.Kill();
                    process.WaitForExit(10000);
                }
                catch (InvalidOperationException)
                {
                }
                process.Dispose();
            }
            folder.Dispose();
        }

        /// <summary>Loads the scenario again: the achievements start from it anew.</summary>
        public void SetScenario(string scenarioJson)
        {
            Call("PUT", "/api/scenario?name=scenario.json", scenarioJson);
        }

        /// <summary>Sends an event to every session that passed its handshake.</summary>
        public void SendEvent(string element, string fieldsJson)
        {
            Call("POST", "/api/events", "{\"element\": \"" + element + "\", \"fields\": " +
                                            fieldsJson + "}");
        }

        /// <summary>The number of the newest session, 0 when there is none.</summary>
        public int LatestSession()
        {
            IEnumerable sessions = (IEnumerable)json.DeserializeObject(Call("GET", "/api/sessions", null));
            int latest = 0;
            foreach (Dictionary<string, object> session in sessions)
            {
                latest = Math.Max(latest, Convert.ToInt32(session["id"]));
            }
            return latest;
        }

        /// <summary>
        /// The documents of a session, in order: direction ("received": the game sent it),
        /// message element and the deciphered XML.
        /// </summary>
        public List<Document> Traffic(int session)
        {
            Dictionary<string, object> answer = (Dictionary<string, object>)json.DeserializeObject(
                Call("GET", "/api/sessions/" + session + "/traffic?since=0", null));
            List<Document> documents = new List<Document>();
            foreach (Dictionary<string, object> d in (IEnumerable)answer["documents"])
            {
                object xml;
                d.TryGetValue("xml", out xml);
                documents.Add(new Document((string)d["direction"], (string)d["element"],
                                           (string)xml));
            }
            return documents;
        }

        private string Call(string method, string path, string body)
        {
            HttpWebRequest request = (HttpWebRequest)WebRequest.Create(console + path);
            request.Method = method;
            request.Headers["Authorization"] = "Bearer " + token;
            request.Timeout = 10000;
            if (body != null)
            {
                byte[] bytes = Encoding.UTF8.GetBytes(body);
                request.ContentType = "application/json";
                request.ContentLength = bytes.Length;
                using (Stream stream = request.GetRequestStream()) stream.Write(bytes, 0, bytes.Length);
            }
            try
            {
                using (HttpWebResponse response = (HttpWebResponse)request.GetResponse())
                using (StreamReader reader = new StreamReader(response.GetResponseStream(), Encoding.UTF8))
                {
                    return reader.ReadToEnd();
                }
            }
            catch (WebException e)
            {
                string detail = "";
                if (e.Response != null)
                {
                    using (StreamReader reader = new StreamReader(e.Response.GetResponseStream()))
                    {
                        detail = reader.ReadToEnd();
                    }
                }
                throw new InvalidOperationException(method + " " + path + ": " + e.Message + " " +
                                                    detail);
            }
        }
    }

    internal sealed class Document
    {
        public readonly string Direction;
        public readonly string Element;
        public readonly string Xml;

        public Document(string direction, string element, string xml)
        {
            Direction = direction;
            Element = element;
            Xml = xml;
        }
    }
}
