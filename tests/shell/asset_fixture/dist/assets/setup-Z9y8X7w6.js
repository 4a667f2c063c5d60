document.getElementById("root").textContent = "Setup";
