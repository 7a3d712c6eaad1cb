Attribute VB_Name = "modStock"
Option Explicit

Private mlngOnHand As Long

Public Sub SaveItem(ByVal strItem As String, lngQty As Long)
    Dim blnOk As Boolean
    objBrackwell.LogEvent 17, "Inventory", "StockKeeper", "Database", "SaveStarted", "SaveItem", "Saving one item again", "Low", 2, "NoFlag", "strItem", strItem, "lngQty", lngQty
    blnOk = (lngQty > 0)
    If Not blnOk Then
    objBrackwell.LogEvent 16, "Inventory", "StockKeeper", "Database", "SaveFailed", "SaveItem", " ", "High", 3, "Flag"
    End If
End Sub

Public Function LoadStock() As Long
    'objBrackwell.LogEvent 16, "Inventory", "StockKeeper", "Stock", "StockLoaded", "LoadStock", "Stock read from file", "Moderate", 1, "NoFlag", "mlngOnHand", mlngOnHand
    LoadStock = mlngOnHand
End Function
